#include "app/scene_runner.h"

#include <cstdio>

#include "app/window.h"
#include "physics/frame.h"
#include "physics/scene.h"
#include "physics/spawner.h"
#include "render/camera.h"

void startScene() {
    createWorld();
    for (int i = 0; i < MAX_SCENE_OBJECTS; ++i) {
        spawnBox();
    }
    setupRenderState(WINDOW_WIDTH, WINDOW_HEIGHT);
    // Flushed at once: output still buffered in a pipe or file is lost if the run is interrupted.
    std::fputs("no debug", stdout);
    std::fflush(stdout);
}

SceneRunner::~SceneRunner() {
    destroyWorld();
}

void SceneRunner::runFrame() {
    ::runFrame(); // the physics frame of the same name, not this member again
}
