// The main window's fixed geometry and style.
#pragma once

#include "platform/platform.h"

constexpr int WINDOW_LEFT = 200;
constexpr int WINDOW_TOP = 200;
constexpr int WINDOW_WIDTH = 640; // outer size; also the viewport
constexpr int WINDOW_HEIGHT = 480;
constexpr std::uint32_t WINDOW_STYLE =
    STYLE_POPUP | STYLE_VISIBLE | STYLE_BORDER | STYLE_DLGFRAME | STYLE_SYSMENU;
