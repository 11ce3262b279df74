/*
 * Opens and closes the main window as one unit, with MainWindow recording how far the opening got.
 * Each step needs the one before: the class names the procedure, the window is made from the
 * class, and the OpenGL context is made on the window. Closing reads the same record, so it also
 * serves an opening that stopped half-way.
 */
#include "app/window.h"

#include "app/gl_context.h"
#include "app/window_proc.h"

namespace {
// Taken at once: releasing what was made may change the platform's last error.
std::string failure(const char* what) {
    return std::string(what) + ": " + lastPlatformError();
}
} // namespace

std::string openMainWindow(MainWindow& opened) {
    opened = MainWindow{};
    WindowClass windowClass{};
    windowClass.style = CLASS_OWN_DEVICE_CONTEXT;
    windowClass.proc = windowProc;
    windowClass.icon = loadStockIcon(ICON_APPLICATION);
    windowClass.cursor = loadStockCursor(CURSOR_ARROW);
    windowClass.background = getStockBrush(BRUSH_BLACK);
    windowClass.name = WINDOW_CLASS_NAME;
    if (!registerWindowClass(windowClass)) {
        return failure("cannot register the window class");
    }
    opened.window = createWindow(WINDOW_CLASS_NAME, WINDOW_TITLE, WINDOW_STYLE, WINDOW_LEFT,
                                 WINDOW_TOP, WINDOW_WIDTH, WINDOW_HEIGHT);
    if (!opened.window) {
        // Only the class exists at this point, so there is nothing to close.
        return failure("cannot create the window");
    }
    if (!createGLContext(opened.window, &opened.deviceContext, &opened.renderContext)) {
        std::string text = failure("cannot create the OpenGL context");
        closeMainWindow(opened);
        // closeMainWindow takes a const record and cannot clear it; without this reset a second
        // close would release the same handles again.
        opened = MainWindow{};
        return text;
    }
    return {};
}

void closeMainWindow(const MainWindow& opened) {
    destroyGLContext(opened.window, opened.deviceContext, opened.renderContext);
    if (opened.window) {
        destroyWindow(opened.window);
    }
}
