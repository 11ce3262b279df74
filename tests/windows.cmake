# The Windows build's suites. CTest runs each cross-built program through Wine
# (CMAKE_CROSSCOMPILING_EMULATOR, which the windows preset and scripts/windows-build.sh set to
# scripts/wine.sh's Wine): the physics suite, the Win32 backend against real Win32, and
# pelmora.exe end to end. Every test requires Wine's desktop, held on the display fixture's
# server (CMakeLists.txt). The end-to-end cases drive the window from the X side with the Linux
# build's xdrive, and the physics is compared with the Linux build's: both come from
# PELMORA_LINUX_BUILD, and the tests that need it are left out without it.
set(PELMORA_LINUX_BUILD "" CACHE PATH "The Linux build whose test tools the Windows tests use")
check_linux_build()
add_wine_desktop_fixture()

# Wine's prefix, made with the build (scripts/wine.sh makes it once, and anew for another Wine):
# CTest lists each suite's cases by running it under Wine as it reads the tests, before any fixture.
find_program(PELMORA_WINE wine)
if(PELMORA_WINE)
  add_custom_target(wine_prefix ALL
                    COMMAND bash -c "source \"$1\" && make_wine_prefix" wine_prefix
                            ${PROJECT_SOURCE_DIR}/scripts/wine.sh
                    VERBATIM)
endif()

# Reads and drives windows from inside Wine, as the Win32 side sees them.
add_executable(windrive support/windrive.cpp)
target_link_libraries(windrive PRIVATE user32)

add_subdirectory(physics)
add_subdirectory(platform)
add_subdirectory(e2e)
