# made_outside(VARIABLE DEFAULT DOC): the folder of something the scripts make outside CMake for a
# cross-build (scripts/windows-build.sh, scripts/arm64-build.sh): as the cache or the environment
# names it, as the scripts take it, else DEFAULT; kept in the cache.
function(made_outside variable default doc)
  set(folder ${${variable}})
  if(NOT folder)
    set(folder $ENV{${variable}})
  endif()
  if(NOT folder)
    get_filename_component(folder ${default} ABSOLUTE)
  endif()
  set(${variable} ${folder} CACHE PATH "${doc}")
  set(${variable} ${folder} PARENT_SCOPE)
endfunction()
