// Test-only: linked into a copy of the program with -Wl,--wrap for spawnBox, so that each box
// spawned at start-up also loses a block allocated in our own code. The leak check of the real
// program must fail on this copy: proof that its suppressions and preloads hide none of our leaks.
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t PLANTED_BYTES = 48;
// Each new block overwrites the only pointer to the one before, which is then definitely lost.
void* volatile lastBlock = nullptr;
} // namespace

// The linker's names for the wrapped and the real `void spawnBox()`.
extern "C" void __real__Z8spawnBoxv();

extern "C" void __wrap__Z8spawnBoxv() {
    void* block = std::malloc(PLANTED_BYTES);
    std::memset(block, 0, PLANTED_BYTES);
    lastBlock = block;
    __real__Z8spawnBoxv();
}
