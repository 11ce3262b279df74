# Read by CTest as it reads the tests, before any of them runs (a TEST_INCLUDE_FILES of tests/):
# the display of this run's tests. Set in CTest's own environment, DISPLAY reaches every test and
# whatever it starts; the display of the user's own desktop never does, so that no test draws on
# it by surprise. That is a number that no X server holds as the run begins, which the display
# fixture's Xvfb takes (fixtures.sh); or the display named in PELMORA_TEST_DISPLAY, to watch the
# tests on, or to run them on a server of one's own.
if(DEFINED ENV{PELMORA_TEST_DISPLAY})
  set(ENV{DISPLAY} "$ENV{PELMORA_TEST_DISPLAY}")
  unset(ENV{PELMORA_TEST_XVFB})
  return()
endif()

# From 500 to 999, clear of the drivers' servers (support/xserver.sh), beginning where the build
# said (PELMORA_FIRST_TEST_DISPLAY, from its folder's name), so that builds run side by side seldom
# try the same number.
set(number ${PELMORA_FIRST_TEST_DISPLAY})
foreach(tried RANGE 499)
  if(NOT EXISTS /tmp/.X${number}-lock AND NOT EXISTS /tmp/.X11-unix/X${number})
    set(ENV{DISPLAY} :${number})
    set(ENV{PELMORA_TEST_XVFB} ${number})
    return()
  endif()
  math(EXPR number "500 + (${number} - 499) % 500")
endforeach()
message(FATAL_ERROR "no display number from 500 to 999 is free for the tests' X server")
