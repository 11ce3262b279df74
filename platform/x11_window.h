// The X11 backend's window record, one per window, and what its files ask of each other: classes
// and windows (x11_window.cpp), the message queue (x11_queue.cpp), OpenGL (x11_context.cpp).
#pragma once

#include <X11/Xlib.h>
#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "platform/x11_frame.h"
#include "platform/x11_visual.h"

// A window's device context stands for the window: OpenGL draws to the X window itself.
struct PlatformDeviceContext {
    PlatformWindow* window;
    bool hasFormat;
};

struct PlatformWindow {
    const WindowClass* windowClass;
    std::array<char, 256> title;
    std::uint32_t style;
    int x, y, width, height; // outer geometry asked for
    Window id;               // made when the device context gets its format, or at the first poll
    Colormap colormap;
    GLXFBConfig config; // of its visual, for its OpenGL contexts; null for one made without
    bool fillsAlpha;    // its visual has alpha not asked for: each frame is made opaque
    bool lost;          // destroyed by another client
    bool lostTold;      // its loss has ended the run
    bool drawnIn;       // an OpenGL context was made current on it: the driver may draw in it
    x11::FrameFit fit;
    PlatformDeviceContext deviceContext;
};

namespace x11 {

constexpr int MAX_WINDOWS = 8;

// Sets what lastPlatformError() says, printf-style.
[[gnu::format(printf, 1, 2)]] void setError(const char* format, ...);

// The windows, a null entry for each free slot.
std::array<PlatformWindow*, MAX_WINDOWS>& windows();

// Whether any window is left.
bool anyWindow();

// The window whose X window is id, or whose frame or parent is; null if none.
PlatformWindow* windowOf(Window id);

// Marks the window whose X window is id lost, as another client destroyed it; whether it is one
// of ours. Called from inside Xlib, so it makes no request. A window OpenGL draws in ends the run
// there and then (endRun): the driver, which asked about it, would draw on into buffers of no
// size.
bool markLost(unsigned long id);

// What the frame needs to know of the window.
WindowPlan planOf(const PlatformWindow* window);

// Makes the X window, with the visual chosen for its format if it has one, describes it to the
// window manager and shows it. False, with nothing left of it, if the server refused it or
// another client destroyed it meanwhile.
bool makeWindow(PlatformWindow* window, const VisualChoice* visual);

// Destroys the X window and forgets it, so that another can be made for the record.
void unmakeWindow(PlatformWindow* window);

// Drops what is posted to the window, so that no message outlives it.
void forgetMessagesOf(const PlatformWindow* window);

} // namespace x11
