// Test-only: linked into a copy of the program with -Wl,--wrap=dCreateBox, so that each box
// spawned at start-up also loses a block allocated in our own code. The leak check of the real
// program must fail on this copy: proof that its suppressions and preloads hide none of our leaks.
// ODE's C name cannot drift as a mangled name of ours would.
#include <cstdlib>
#include <cstring>
#include <ode/ode.h>

namespace {
constexpr std::size_t PLANTED_BYTES = 48;
// Each new block overwrites the only pointer to the one before, which is then definitely lost.
void* volatile lastBlock = nullptr;
} // namespace

extern "C" dGeomID __real_dCreateBox(dSpaceID space, dReal lx, dReal ly, dReal lz);

extern "C" dGeomID __wrap_dCreateBox(dSpaceID space, dReal lx, dReal ly, dReal lz) {
    void* block = std::malloc(PLANTED_BYTES);
    std::memset(block, 0, PLANTED_BYTES);
    lastBlock = block;
    return __real_dCreateBox(space, lx, ly, lz);
}
