#include "bench/frame_parts.h"

#include <GL/gl.h>

#include "app/frame_loop.h"
#include "bench/bench_window.h"
#include "physics/contacts.h"
#include "physics/frame.h"
#include "physics/scene.h"

void runFrameByParts(BenchWindow& window, const std::function<void(int part)>& before) {
    before(POLL);
    window.pumpMessages();
    before(CLEAR);
    clearFrame();
    // stepScene's three calls, then drawScene: runFrame.
    before(COLLIDE);
    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
    before(STEP);
    dWorldStep(sceneWorld, FRAME_TIME_STEP);
    before(EMPTY);
    dJointGroupEmpty(contactGroup);
    before(DRAW);
    drawScene();
    before(SWAP);
    swapBuffers(window.deviceContext());
    before(SLEEP);
    sleepMilliseconds(FRAME_SLEEP_MS);
    before(PART_COUNT);
}

void clearFrame() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
