/*
 * Wraps the program's window in an object's lifetime, so that benchmarks draw under the same view
 * and light.
 */
#include "bench/bench_window.h"

#include <cstdio>
#include <cstdlib>

#include "render/camera.h"

BenchWindow::BenchWindow() {
    if (const std::string failure = openMainWindow(window_); !failure.empty()) {
        std::fprintf(stderr, "bench: %s\n", failure.c_str());
        std::exit(2);
    }
    setupRenderState(WINDOW_WIDTH, WINDOW_HEIGHT);
}

BenchWindow::~BenchWindow() {
    closeMainWindow(window_);
}

void BenchWindow::pumpMessages() {
    Message message{};
    while (peekMessage(&message)) {
        // Quit messages are taken but dropped, so Escape or a close request does not end a
        // benchmark.
        if (message.id != MSG_QUIT) {
            translateMessage(&message);
            dispatchMessage(&message);
        }
    }
}
