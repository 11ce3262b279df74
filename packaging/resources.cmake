# What pelmora.exe tells Windows of itself, compiled into it: the version record (product, file
# and product version, description, copyright, original name) and the application manifest,
# written into the build tree from the project's version and LICENSE's copyright line.

enable_language(RC)
set(resources_out ${CMAKE_CURRENT_BINARY_DIR}/packaging/resources)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license_text MATCHES "\n(Copyright \\(c\\) [0-9]+ ([^\n]+))\n")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(copyright "${CMAKE_MATCH_1}")
set(company "${CMAKE_MATCH_2}")
set(file_description "Pelmora rigid-body demonstration")

# Windows keeps versions as four numbers.
set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
                  ${PROJECT_VERSION_TWEAK})
list(TRANSFORM version_parts REPLACE "^$" "0")
list(APPEND version_parts 0 0 0 0)
list(SUBLIST version_parts 0 4 version_parts)
list(JOIN version_parts "," version_numbers)
list(JOIN version_parts "." manifest_version)

set(manifest ${resources_out}/pelmora.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pelmora.manifest.in ${manifest} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pelmora.rc.in ${resources_out}/pelmora.rc @ONLY)
target_sources(pelmora PRIVATE ${resources_out}/pelmora.rc)
set_source_files_properties(${resources_out}/pelmora.rc PROPERTIES OBJECT_DEPENDS ${manifest})
