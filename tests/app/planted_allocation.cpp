// Test-only: linked into a copy of the program with -Wl,--wrap=dSpaceCollide, so that every frame
// also allocates, and frees, one block in our own code. The count of our allocations per frame
// must see exactly one a frame in this copy: proof that it would see one of ours in the program.
#include <cstdlib>
#include <ode/ode.h>

namespace {
void* volatile block = nullptr; // kept from the optimiser
}

extern "C" void __real_dSpaceCollide(dSpaceID space, void* data, dNearCallback* callback);

extern "C" void __wrap_dSpaceCollide(dSpaceID space, void* data, dNearCallback* callback) {
    block = std::malloc(32);
    std::free(block);
    __real_dSpaceCollide(space, data, callback);
}
