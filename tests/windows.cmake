# The Windows build's suites. CTest runs each cross-built program through Wine
# (CMAKE_CROSSCOMPILING_EMULATOR, which scripts/windows-build.sh sets to scripts/wine.sh's Wine):
# the physics suite, the Win32 backend against real Win32, and pelmora.exe end to end. Tests that
# need a display take it from scripts/test, like the Linux ones. The end-to-end cases drive the
# window from the X side with the Linux build's xdrive, and the physics is compared with the Linux
# build's: both come from PELMORA_LINUX_BUILD, and the tests that need it are left out without it.
set(PELMORA_LINUX_BUILD "" CACHE PATH "The Linux build whose test tools the Windows tests use")

# Reads and drives windows from inside Wine, as the Win32 side sees them.
add_executable(windrive support/windrive.cpp)
target_link_libraries(windrive PRIVATE user32)

add_subdirectory(physics)
add_subdirectory(platform)
add_subdirectory(e2e)
