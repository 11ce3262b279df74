// Pelmora: twenty boxes fall onto an invisible floor, lit, under a fixed camera.
#include <cstdio>

#include "app/frame_loop.h"
#include "app/gl_context.h"
#include "app/scene_runner.h"
#include "app/window.h"
#include "app/window_proc.h"
#include "platform/platform.h"

namespace {
// Without a window nothing could ever end the loop, so a failed start-up ends the run here.
int failStartup(const char* what) {
    std::fprintf(stderr, "pelmora: %s: %s\n", what, lastPlatformError());
    return 1;
}
} // namespace

int main() {
    // Closed streams would be taken by the first files opened, the X connection among them.
    if (!openStandardStreams()) {
        return failStartup("cannot start");
    }
    WindowClass windowClass{};
    windowClass.style = CLASS_OWN_DEVICE_CONTEXT;
    windowClass.proc = windowProc;
    windowClass.icon = loadStockIcon(ICON_APPLICATION);
    windowClass.cursor = loadStockCursor(CURSOR_ARROW);
    windowClass.background = getStockBrush(BRUSH_BLACK);
    windowClass.name = "Kesmor";
    registerWindowClass(windowClass);

    WindowHandle window = createWindow("Kesmor", "Pelmora", WINDOW_STYLE, WINDOW_LEFT, WINDOW_TOP,
                                       WINDOW_WIDTH, WINDOW_HEIGHT);
    if (!window) {
        return failStartup("cannot create the window");
    }
    DeviceContextHandle deviceContext = nullptr;
    RenderContextHandle renderContext = nullptr;
    if (!createGLContext(window, &deviceContext, &renderContext)) {
        const int code = failStartup("cannot create the OpenGL context");
        destroyGLContext(window, deviceContext, renderContext);
        destroyWindow(window);
        return code;
    }

    SceneRunner scene;
    const int exitCode = runFrameLoop(deviceContext, scene);
    if (exitCode != 0) {
        // Only the layer ends a run with a failure, when the window is taken away from it.
        std::fprintf(stderr, "pelmora: the run cannot go on: %s\n", lastPlatformError());
    }

    destroyGLContext(window, deviceContext, renderContext);
    destroyWindow(window);
    return exitCode; // the scene is destroyed on the way out
}
