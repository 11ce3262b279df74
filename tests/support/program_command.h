#pragma once
// How a test starts another program of this build. A build for another machine runs here under
// the emulator CMake names (CMAKE_CROSSCOMPILING_EMULATOR: qemu-user for arm64), and a program
// its tests start goes through that emulator too, so that nothing depends on the kernel running
// such programs by itself.
#include <string>
#include <vector>

namespace programs {

// The words that start the program: the emulator's, if any, then the program.
std::vector<std::string> command(const std::string& program);

// The same as one line for the shell, each word quoted.
std::string shellCommand(const std::string& program);

} // namespace programs
