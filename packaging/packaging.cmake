# What an installation holds: on Linux, under the prefix, what the Debian package holds (debian/,
# whose debhelper adds the copyright file and the changelog, and compresses what Debian keeps
# compressed); for Windows one folder, and the zip archive CPack makes of it.
# The version is the project's own (project() in CMakeLists.txt); nothing here repeats it.

# The directories an installation makes are 755, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT WIN32)
  # Debian keeps games in /usr/games with their manual pages in section 6; the desktop entry
  # starts the program by name, from the PATH every Debian session has (it holds /usr/games).
  install(TARGETS pelmora RUNTIME DESTINATION games)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/pelmora.desktop DESTINATION share/applications)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/pelmora.6.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/pelmora.6
                 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/pelmora.6 DESTINATION share/man/man6)
  return()
endif()

# One folder, unzipped anywhere: the program, which needs only Windows' own DLLs, and beside it
# its README, its licence and the licences of what is linked into it, as Windows text files.
include(${CMAKE_CURRENT_LIST_DIR}/windows_texts.cmake)
install(TARGETS pelmora RUNTIME DESTINATION .)
install(FILES ${windows_texts} DESTINATION .)

# pelmora-<version>-win64.zip, its files at the top: Explorer's "Extract All" makes the folder.
# The same commit packaged anywhere, at any time, gives the same bytes.
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VENDOR "the Pelmora authors")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_stage.cmake)
find_program(CPACK_ZIP zip REQUIRED)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_zip.cmake)
include(CPack)
