/*
 * Alternates between messages and frames on one thread: a frame runs only once the queue is empty,
 * so a burst of messages delays drawing.
 */
#include "app/frame_loop.h"

#include <GL/gl.h>

void clearFrame() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int runFrameLoop(DeviceContextHandle deviceContext, SceneRunner& scene) {
    // Declared outside the loop because its wParam is read after the quit message ends it.
    Message message{};
    bool quit = false;
    while (!quit) {
        if (!peekMessage(&message)) {
            clearFrame();
            scene.runFrame();
            swapBuffers(deviceContext);
            sleepMilliseconds(FRAME_SLEEP_MS);
        } else if (message.id == MSG_QUIT) {
            quit = true;
        } else {
            translateMessage(&message);
            dispatchMessage(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
