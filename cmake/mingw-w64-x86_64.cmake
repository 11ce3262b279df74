# Cross-builds Windows x86-64 programs with Debian's mingw-w64. The -posix thread variant: the
# default -win32 one of GCC 12 has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# ODE and GoogleTest for Windows, which Debian has not: scripts/windows-build.sh cross-builds them
# into build-windows/deps of this tree, or into PELMORA_WINDOWS_DEPS.
include(${CMAKE_CURRENT_LIST_DIR}/made_outside.cmake)
made_outside(PELMORA_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps
             "ODE and GoogleTest built for Windows")

# Headers and libraries of the target only from mingw's root and the prefixes we build into;
# programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${PELMORA_WINDOWS_DEPS}/ode
                         ${PELMORA_WINDOWS_DEPS}/googletest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static: with -static-libgcc -static-libstdc++ alone the program still imports
# libwinpthread-1.dll, and would not run from a folder of its own. No link time in the header:
# it would make two links of the same objects differ.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
