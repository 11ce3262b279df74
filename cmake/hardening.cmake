# Hardening beyond the compiler's defaults, for every build, where the compiler has it: on Linux
# stack clash protection and control-flow protection, which is -fcf-protection on x86-64 and
# branch protection (return addresses signed, branch targets marked) on arm64; each compiler
# refuses the other's (Debian's newer releases turn these on by default; its packaging flags add
# the rest); on Windows the stack protector, whose checks mingw-w64
# takes from GCC's libssp, linked in statically. ASLR with high entropy and DEP are the mingw-w64
# linker's defaults.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

if(WIN32)
  set(CMAKE_REQUIRED_FLAGS -fstack-protector-strong)
  check_cxx_source_compiles("int main(int, char** argv) { char name[8] = {}; return name[argv[0][0] & 7]; }"
                            PELMORA_HAS_STACK_PROTECTOR)
  unset(CMAKE_REQUIRED_FLAGS)
  if(PELMORA_HAS_STACK_PROTECTOR)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong>)
    add_link_options(-fstack-protector-strong)
  endif()
else()
  foreach(flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
    string(MAKE_C_IDENTIFIER "PELMORA_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
    endif()
  endforeach()
endif()
