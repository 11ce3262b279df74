# What an installation holds, and the release file CPack makes of it: on Linux a Debian package,
# for Windows a zip archive.
# The version is the project's own (project() in CMakeLists.txt); nothing here repeats it.

set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VENDOR "the Pelmora authors")
set(CPACK_PACKAGE_CONTACT
    "The Pelmora authors <maintainers@users.noreply.c-seed-cc404199.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rigid-body demonstration of twenty falling boxes")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description)
set(CPACK_STRIP_FILES TRUE)
# The same commit packaged anywhere, at any time, gives the same bytes.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_stage.cmake)
set(CPACK_OBJCOPY ${CMAKE_OBJCOPY})
# The directories an installation makes are 755, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT WIN32)
  set(packaging_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  set(doc_dir share/doc/${CPACK_PACKAGE_NAME})

  # Debian keeps games in /usr/games with their manual pages in section 6; the desktop entry
  # starts the program by name, from the PATH every Debian session has (it holds /usr/games).
  install(TARGETS pelmora RUNTIME DESTINATION games)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/pelmora.desktop DESTINATION share/applications)

  # Manual page and changelog go compressed as Debian asks: gzip's best, without the file name and
  # time stamp gzip would otherwise keep.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/pelmora.6.in ${packaging_out}/pelmora.6 @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${packaging_out}/changelog COPYONLY)
  execute_process(COMMAND gzip -9 -n -k -f ${packaging_out}/pelmora.6 ${packaging_out}/changelog
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${packaging_out}/pelmora.6.gz DESTINATION share/man/man6)
  install(FILES ${packaging_out}/changelog.gz DESTINATION ${doc_dir})

  # Debian's machine-readable copyright file, its licence text taken from LICENSE: each line
  # indented by one space, an empty line written as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_notice "${license_text}")
  set(copyright_holder "${CMAKE_MATCH_1}")
  string(STRIP "${license_text}" license_text)
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
  file(WRITE ${packaging_out}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: Pelmora\n\n"
       "Files: *\n"
       "Copyright: ${copyright_holder}\n"
       "License: Expat\n"
       " ${license_text}\n")
  install(FILES ${packaging_out}/copyright DESTINATION ${doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  # Depends: dpkg-shlibdeps adds the packages of the libraries the binary links, OpenGL's and
  # GLX's dispatch libraries among them, which depend on a driver's (Mesa's) in their turn. Xlib
  # opens Xcursor itself at run time, where dpkg-shlibdeps cannot see it, to give the window's
  # arrow the desktop's cursor theme, so that one package is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libxcursor1)
  # A package for another machine (arm64) is named by Debian's name of that architecture, and
  # dpkg-shlibdeps finds the program's libraries, and the packages they come from, in the
  # sysroot it was built against, whose dpkg database lists them there (scripts/arm64-build.sh).
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}
                                                    ${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
    set(CPACK_PELMORA_DPKG_ADMINDIR ${CMAKE_SYSROOT}/var/lib/dpkg)
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cross_shlibdeps.cmake)
  endif()
else()
  # One folder, unzipped anywhere: the program, which needs only Windows' own DLLs, and beside it
  # its README, its licence and the licences of what is linked into it, as Windows text files.
  include(${CMAKE_CURRENT_LIST_DIR}/windows_texts.cmake)
  install(TARGETS pelmora RUNTIME DESTINATION .)
  install(FILES ${windows_texts} DESTINATION .)

  # pelmora-<version>-win64.zip, its files at the top: Explorer's "Extract All" makes the folder.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  find_program(CPACK_ZIP zip REQUIRED)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_zip.cmake)
endif()

include(CPack)
