// The main window: its class, title, fixed geometry and style, and how start-up opens it.
#pragma once

#include <string>

#include "platform/platform.h"

constexpr const char* WINDOW_CLASS_NAME = "Kesmor";
constexpr const char* WINDOW_TITLE = "Pelmora";
constexpr int WINDOW_LEFT = 200;
constexpr int WINDOW_TOP = 200;
constexpr int WINDOW_WIDTH = 640; // outer size; also the viewport
constexpr int WINDOW_HEIGHT = 480;
constexpr std::uint32_t WINDOW_STYLE =
    STYLE_POPUP | STYLE_VISIBLE | STYLE_BORDER | STYLE_DLGFRAME | STYLE_SYSMENU;

// The main window and the OpenGL contexts on it; null handles until they exist.
struct MainWindow {
    WindowHandle window = nullptr;
    DeviceContextHandle deviceContext = nullptr;
    RenderContextHandle renderContext = nullptr;
};

// Registers the window class (with the stock icon, cursor and brush, taken in that order), creates
// the window and makes its OpenGL context current (createGLContext), stopping at the first step
// that fails. Empty when all are done; otherwise what failed and the platform's reason, as in
// "cannot register the window class: ...", with what had been made released again.
std::string openMainWindow(MainWindow& opened);

// Releases the OpenGL contexts, then destroys the window; the class stays registered.
void closeMainWindow(const MainWindow& opened);
