# Run by CPack on what it has staged, before it makes the Windows archive (CPACK_PRE_BUILD_SCRIPTS):
# every file and folder takes the time SOURCE_DATE_EPOCH gives (scripts/package sets it to the
# date of the changelog's latest entry, as dpkg-buildpackage does for the Debian packages), so
# that two packagings of one commit do not differ.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d
                          "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
