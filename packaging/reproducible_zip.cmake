# Run by CPack once it has made the Windows archive (CPACK_POST_BUILD_SCRIPTS): made again from
# the same staged files, as CPack's own archive writer cannot be told to, with its entries in
# sorted order, their times as the files have them (SOURCE_DATE_EPOCH, reproducible_stage.cmake)
# in UTC, and none of the extra fields that name the packager's user and group.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${staged}" "${staged}/*")
list(SORT entries)
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.zip$")
    file(REMOVE "${archive}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${CPACK_ZIP}" -q -X -D -9 "${archive}"
                            -- ${entries}
                    WORKING_DIRECTORY "${staged}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
