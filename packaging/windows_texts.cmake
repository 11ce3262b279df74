# The text files of the Windows archive, written at configure time with Windows' line ends, which
# every Windows editor shows as lines: README.txt, LICENSE.txt, and the licences of what is
# linked into pelmora.exe, taken from where this machine's packages keep them.
# Sets windows_texts to their paths.

set(windows_texts_out ${CMAKE_CURRENT_BINARY_DIR}/packaging/windows)
set(windows_texts "")

# windows_text(NAME TEXT): writes TEXT as NAME, every line ended by CR LF.
function(windows_text name text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${windows_texts_out}/${name} "${text}")
  set(windows_texts ${windows_texts} ${windows_texts_out}/${name} PARENT_SCOPE)
endfunction()

# excerpt(VAR FILE FIRST [LAST]): appends to VAR, a blank line apart, the paragraph of FILE whose
# first line begins with FIRST, or the lines from there to the line LAST. Verbatim: these are
# licence texts.
function(excerpt var file first)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: the Windows archive needs a licence text from it")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  string(FIND "\n\n${text}" "\n\n${first}" begin)
  if(begin LESS 0)
    message(FATAL_ERROR "${file} has no paragraph beginning '${first}'")
  endif()
  string(SUBSTRING "${text}" ${begin} -1 text)
  if(ARGC GREATER 3)
    string(FIND "${text}" "\n${ARGV3}\n" end)
    if(end LESS 0)
      message(FATAL_ERROR "${file} has no line '${ARGV3}' after '${first}'")
    endif()
    string(LENGTH "\n${ARGV3}" last_length)
    math(EXPR end "${end} + ${last_length}")
  else()
    string(FIND "${text}" "\n\n" end)
  endif()
  string(SUBSTRING "${text}" 0 ${end} text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  if(NOT "${${var}}" STREQUAL "")
    set(text "${${var}}\n${text}")
  endif()
  set(${var} "${text}\n" PARENT_SCOPE)
endfunction()

# excerpt_naming(VAR FILE NAME): appends to VAR, as excerpt does, the paragraph of FILE whose Files
# field names NAME, wherever in the field it stands (the order of the names there changes between
# releases of a package).
function(excerpt_naming var file name)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: the Windows archive needs a licence text from it")
  endif()
  file(READ ${file} text)
  # The field's first line, then its continuation lines, each begun with a blank, up to NAME.
  string(REGEX MATCH "\nFiles:([^\n]*\n[ \t])*[^\n]*[ \t]${name}\n" found "\n${text}")
  if(found STREQUAL "")
    message(FATAL_ERROR "${file} has no paragraph whose Files name '${name}'")
  endif()
  string(REGEX REPLACE "^\nFiles: ([^\n]*)\n.*" "\\1" first "${found}")
  set(paragraph "")
  excerpt(paragraph ${file} "Files: ${first}")
  if(NOT "${${var}}" STREQUAL "")
    set(paragraph "${${var}}\n${paragraph}")
  endif()
  set(${var} "${paragraph}" PARENT_SCOPE)
endfunction()

# README.txt: what a Windows user needs to unpack, run and remove the program, written for the
# archive as plain text, under the project's version.
set(readme_source ${CMAKE_CURRENT_LIST_DIR}/README.txt.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_source})
file(READ ${readme_source} readme)
string(CONFIGURE "${readme}" readme @ONLY)
windows_text(README.txt "${readme}")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
windows_text(LICENSE.txt "${licence}")

# ODE, linked statically, under its BSD-style licence rather than the LGPL it is offered under
# too: the LGPL would ask of a static link that users be able to relink the program with another
# ODE. Its Windows build keeps the licence in its prefix (scripts/windows-build.sh).
get_filename_component(ode_prefix ${ode_DIR}/../../.. ABSOLUTE)
set(ode_licence ${ode_prefix}/share/doc/ode/LICENSE-BSD.TXT)
if(NOT EXISTS ${ode_licence})
  message(FATAL_ERROR "ODE's licence is not in its prefix (${ode_licence})")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ode_licence})
file(READ ${ode_licence} licence)
windows_text(LICENSE-ODE.txt "${licence}")

# The rest of what the static link puts into pelmora.exe, as the linker's map names it, under the
# notices of Debian's mingw-w64 packages. GCC's libstdc++, libgcc and libgcc_eh: GPL 3 with the
# GCC Runtime Library Exception, which lets the program be passed on under its own terms.
set(gcc_copyright /usr/share/doc/gcc-mingw-w64-base/copyright)
set(licence "")
excerpt(licence ${gcc_copyright} "GCC is Copyright (C)")
excerpt(licence ${gcc_copyright} "The following runtime libraries are licensed")
excerpt(licence ${gcc_copyright} " - libgcc (libgcc/")
excerpt(licence ${gcc_copyright} "GCC RUNTIME LIBRARY EXCEPTION"
        "requirements of the license of GCC.")
windows_text(LICENSE-GCC-runtime.txt "${licence}")

# winpthreads, which libstdc++'s threads of the -posix compilers stand on: expat, and a BSD-style
# licence for its pthread.h.
set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
set(licence "")
excerpt(licence ${mingw_copyright} "Files: mingw-w64-libraries/winpthreads/*")
excerpt(licence ${mingw_copyright} "License: expat")
excerpt(licence ${mingw_copyright} "Files: mingw-w64-libraries/winpthreads/include/pthread.h")
windows_text(LICENSE-winpthreads.txt "${licence}")

# mingw-w64's C run-time: its start-up code (crt/) is in the public domain and asks for nothing;
# what else is linked is under the project's ZPL, except the printf family's formatting and
# number conversion (gdtoa, mingw_pformat and the printf wrappers), which carry their own.
set(licence "")
excerpt(licence ${mingw_copyright} "Files: *")
excerpt(licence ${mingw_copyright} "Files: mingw-w64-crt/gdtoa/*")
excerpt_naming(licence ${mingw_copyright} "mingw-w64-crt/stdio/mingw_pformat\\.\\*")
windows_text(LICENSE-mingw-w64.txt "${licence}")
