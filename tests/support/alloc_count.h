// Counts heap allocations by who asked for them. Whatever links alloc_count.cpp, or has it
// preloaded, has malloc, calloc, realloc, memalign, aligned_alloc and posix_memalign replaced
// (operator new and every library reach them), forwarding to glibc's own allocator. While counting
// is on, each allocation is charged to the first caller on the stack outside the C and C++
// runtimes: our own code (the main program), ODE, the GL stack (libGL, Mesa, llvmpipe's LLVM),
// SDL (in the benchmarks' programs), Xlib and xcb (called by the platform layer, by SDL or by
// Mesa's window-system glue), or anything else.
// Allocations on other threads (llvmpipe's workers) are counted apart.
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

// Charges every allocation from now on to tally, until stop(). Not nested; one thread only.
void start(Tally& tally);
void stop();

// True once an allocation through malloc and one through operator new, both made here, were
// counted: the replacement is in force.
bool selfCheck();

} // namespace allocs
