// Pelmora: twenty boxes fall onto an invisible floor, lit, under a fixed camera.
#include <cstdio>
#include <string>

#include "app/frame_loop.h"
#include "app/scene_runner.h"
#include "app/window.h"
#include "platform/platform.h"

namespace {
// What the run needs gone for good under the program (its X server, or its window): its one line,
// before the layer ends the process.
void reportLostWindowSystem(const char* why) {
    std::fprintf(stderr, "pelmora: the run cannot go on: %s\n", why);
}
} // namespace

int main() {
    // Closed streams would be taken by the first files opened, the X connection among them.
    if (!openStandardStreams()) {
        std::fprintf(stderr, "pelmora: cannot start: %s\n", lastPlatformError());
        return 1;
    }
    setLostHandler(reportLostWindowSystem);
    // The class, the window and the OpenGL context. Without a window nothing could ever end the
    // loop, so a failed start-up ends the run here.
    MainWindow mainWindow;
    if (const std::string failure = openMainWindow(mainWindow); !failure.empty()) {
        std::fprintf(stderr, "pelmora: %s\n", failure.c_str());
        return 1;
    }

    SceneRunner scene;
    const int exitCode = runFrameLoop(mainWindow.deviceContext, scene);
    if (exitCode != 0) {
        // Only the layer ends a run with a failure, when the window is taken away from it.
        std::fprintf(stderr, "pelmora: the run cannot go on: %s\n", lastPlatformError());
    }

    closeMainWindow(mainWindow); // the contexts, then the window
    return exitCode;             // the scene is destroyed on the way out
}
