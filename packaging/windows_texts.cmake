# The text files of the Windows archive, written at configure time with Windows' line ends, which
# every Windows editor shows as lines: README.txt made from README.md, LICENSE.txt, and the
# licences of what is linked into pelmora.exe, taken from where this machine's packages keep them.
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

# README.txt: what a Windows user needs of README.md, its opening and its part on installing and
# running the program on Windows, as plain text. The rest is about building and testing from a
# clone, and speaks of files the archive does not hold.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md markdown)
# The opening is what stands between the title and the first section, pictures left out.
string(REGEX MATCH "^# Pelmora\n\n" title_line "${markdown}")
string(FIND "${markdown}" "\n## " first_section)
set(opening "")
if(title_line AND first_section GREATER 0)
  string(LENGTH "${title_line}" start)
  math(EXPR length "${first_section} - ${start}")
  string(SUBSTRING "${markdown}" ${start} ${length} opening)
  string(REGEX REPLACE "!\\[[^]]*\\]\\([^)]*\\)\n*" "" opening "${opening}")
  string(REGEX REPLACE "\n+$" "\n" opening "${opening}")
endif()
string(REGEX MATCH "\n(### Windows \\(64-bit\\)\n.*)" windows "${markdown}")
string(REGEX REPLACE "\n#.*" "" windows "${CMAKE_MATCH_1}")
if(NOT opening OR NOT windows)
  message(FATAL_ERROR "README.md has no opening or no 'Windows (64-bit)' part for README.txt")
endif()
set(title "Pelmora ${PROJECT_VERSION}")
string(REGEX REPLACE "." "=" rule "${title}")
set(readme "${title}\n${rule}\n\n${opening}\n${windows}")
# Markdown's marks go: commands, in code blocks, are indented by four spaces, to be typed as they
# stand; headings are underlined instead; code of more than one word within a sentence is quoted
# so that it stands out from it. README.md's one sign beyond ASCII, the ×, becomes an x: ASCII
# shows alike in every Windows editor and console.
while(readme MATCHES "\n```[a-z]*\n([^`]*\n)```\n")
  set(marked "${CMAKE_MATCH_0}")
  string(REGEX REPLACE "([^\n]+)" "    \\1" block "${CMAKE_MATCH_1}")
  string(REPLACE "${marked}" "\n${block}" readme "${readme}")
endwhile()
while(readme MATCHES "\n#+ ([^\n]*)")
  set(marked "${CMAKE_MATCH_0}")
  set(heading "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "." "-" rule "${heading}")
  string(REPLACE "${marked}" "\n${heading}\n${rule}" readme "${readme}")
endwhile()
string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" readme "${readme}")
while(readme MATCHES "`([^`]*)`")
  set(marked "${CMAKE_MATCH_0}")
  set(code "${CMAKE_MATCH_1}")
  if(code MATCHES "[ \n]")
    set(code "\"${code}\"")
  endif()
  string(REPLACE "${marked}" "${code}" readme "${readme}")
endwhile()
string(REPLACE "**" "" readme "${readme}")
string(REPLACE "×" "x" readme "${readme}")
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
excerpt(licence ${mingw_copyright} "Files: mingw-w64-crt/misc/basename.c")
windows_text(LICENSE-mingw-w64.txt "${licence}")
