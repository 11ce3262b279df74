// The SDL backend's window record, shared by its two halves: windows, messages and events
// (platform_sdl.cpp), and pixel formats, OpenGL contexts and the swap (sdl_context.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "platform/x11_watch.h"

struct SDL_Window;

// SDL draws OpenGL to the window itself: a device context stands for its window.
struct PlatformDeviceContext {
    PlatformWindow* window;
    bool hasFormat;
};

struct PlatformWindow {
    const WindowClass* windowClass;
    std::array<char, 256> title;
    std::uint32_t style;
    int x, y, width, height; // outer geometry asked for
    SDL_Window* native;      // made when the device context gets its format, or at the first poll
    x11::WindowState x11;    // where SDL runs on X11: what the X side knows of it
    bool fillsAlpha;         // its visual has alpha not asked for: each frame is made opaque
    bool lostTold;           // its loss to another client has ended the run
    PlatformDeviceContext deviceContext;
};

namespace sdl {

// Sets what lastPlatformError() says, printf-style.
[[gnu::format(printf, 1, 2)]] void setError(const char* format, ...);

// Makes the native window, hidden, able to take OpenGL in that format if one is given: with the
// visual chosen for the format, where SDL runs on X11, and SDL's own choice elsewhere.
bool makeNative(PlatformWindow* window, const PixelFormatRequest* format);

// Shows the window made hidden, once the window manager has learnt what it may do with it and,
// where the manager tells its frame beforehand, the window has its size inside the frame, so that
// no one sees it change. A frame told later is fitted from the message poll. False, with the
// window not shown, if another client destroyed it meanwhile.
bool show(PlatformWindow* window);

// Destroys the native window, if there is one, and forgets it.
void dropNative(PlatformWindow* window);

} // namespace sdl
