// Counts heap allocations by who asked for them. The bench program that links alloc_count.cpp
// replaces malloc, calloc, realloc, memalign, aligned_alloc and posix_memalign (operator new and
// every library reach them), forwarding to glibc's own allocator; while counting is on, each
// allocation is charged to the first caller on the stack outside the C and C++ runtimes: our own
// code (this executable), ODE, the GL stack (libGL, Mesa, llvmpipe's LLVM), SDL, Xlib and xcb
// (called by SDL or by Mesa's window-system glue), or anything else. Allocations on other threads
// (llvmpipe's workers) are counted apart.
#pragma once

#include <array>
#include <cstddef>

namespace allocs {

enum Owner { OURS, ODE, GL, SDL, X11, OTHER, OWNER_COUNT };
constexpr std::array<const char*, OWNER_COUNT> OWNER_NAMES = {"ours", "ode", "gl",
                                                              "sdl",  "x11", "other"};

struct Tally {
    std::array<long, OWNER_COUNT> count{};
    std::array<long, OWNER_COUNT> bytes{};
    long otherThreads = 0;
};

// Charges every allocation from now on to tally, until stop(). Not nested; the main thread only.
void start(Tally& tally);
void stop();

// True once an allocation through malloc and one through operator new, both made here, were seen:
// the replacement is in force.
bool selfCheck();

} // namespace allocs
