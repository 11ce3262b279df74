#include "bench/bench_window.h"

#include <cstdio>
#include <cstdlib>

#include "app/gl_context.h"
#include "app/window.h"
#include "app/window_proc.h"
#include "render/camera.h"

BenchWindow::BenchWindow() {
    WindowClass windowClass{};
    windowClass.style = CLASS_OWN_DEVICE_CONTEXT;
    windowClass.proc = windowProc;
    windowClass.name = "Kesmor";
    registerWindowClass(windowClass);
    window_ = createWindow("Kesmor", "Pelmora", WINDOW_STYLE, WINDOW_LEFT, WINDOW_TOP, WINDOW_WIDTH,
                           WINDOW_HEIGHT);
    if (!window_ || !createGLContext(window_, &deviceContext_, &renderContext_)) {
        std::fprintf(stderr, "no window or OpenGL context: %s\n", lastPlatformError());
        std::exit(2);
    }
    setupRenderState(WINDOW_WIDTH, WINDOW_HEIGHT);
}

BenchWindow::~BenchWindow() {
    destroyGLContext(window_, deviceContext_, renderContext_);
    destroyWindow(window_);
}

void BenchWindow::pumpMessages() {
    Message message{};
    while (peekMessage(&message)) {
        if (message.id != MSG_QUIT) {
            translateMessage(&message);
            dispatchMessage(&message);
        }
    }
}
