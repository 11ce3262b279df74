# Run by CPack on what it has staged, before it makes the release file (CPACK_PRE_BUILD_SCRIPTS):
# what would make two packagings of one commit differ goes. Every file and folder takes the time
# SOURCE_DATE_EPOCH gives (scripts/package sets it to the commit's date), and programs lose the
# compilers' identification notes (.comment), which carry nothing.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

file(GLOB_RECURSE programs LIST_DIRECTORIES false "${staged}/*")
foreach(file IN LISTS programs)
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46" AND CPACK_OBJCOPY)
    execute_process(COMMAND "${CPACK_OBJCOPY}" --remove-section=.comment "${file}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find "${staged}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
