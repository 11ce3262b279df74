/*
 * Builds, fills and steps a physics world that no function here takes or returns, so callers share
 * whichever one createWorld last set up.
 */
#include "support/scene_builder.h"

#include <ode/ode.h>

#include "physics/frame.h"
#include "physics/scene.h"
#include "physics/spawner.h"
#include "support/documented.h"

void createSeededWorld(unsigned long seed) {
    createWorld();
    dRandSetSeed(seed); // before the first box draws
}

void fillTable() {
    for (int i = 0; i < SCENE_BOXES; ++i) {
        spawnBox();
    }
}

void buildScene(unsigned long seed) {
    createSeededWorld(seed);
    fillTable();
}

void stepFrames(int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        stepScene();
    }
}

// buildScene has no such cleanup: its caller must call destroyWorld.
ScopedScene::~ScopedScene() {
    destroyWorld();
}
