// The physics scene without a window: made, filled, stepped a few hundred frames, destroyed.
// Run under valgrind to show that the scene gives back everything it takes.
#include "physics/scene.h"
#include "support/scene_builder.h"

#ifdef PELMORA_PLANT_LEAK
#include <cstdlib>
#include <cstring>
#endif

namespace {

constexpr int FRAMES = 300;

#ifdef PELMORA_PLANT_LEAK
// A block still pointed at when the process ends: the check must count it as a leak too.
void* volatile keptBlock = nullptr;

void keepABlock() {
    keptBlock = std::malloc(64);
    std::memset(keptBlock, 0, 64);
}
#endif

} // namespace

int main() {
#ifdef PELMORA_PLANT_LEAK
    keepABlock();
#endif
    buildScene(1);
    stepFrames(FRAMES);
    destroyWorld();
    return 0;
}
