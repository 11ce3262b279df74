// The visual of an OpenGL window on X11: GLX offers visuals with an alpha channel first on some
// servers, which a compositing manager would blend with what lies behind the window.
#pragma once

struct _XDisplay;

namespace x11 {

// The pixel format asked for, in bits.
struct FormatRequest {
    int colorBits; // red, green and blue together
    int alphaBits;
    int depthBits;
    int stencilBits;
    int accumBits;
    bool doubleBuffer;
};

// For a window just made on display: if its visual has alpha bits though none were asked for,
// the id of the closest visual GLX offers without them; 0 where the window's visual will do, or
// GLX offers no better.
unsigned long betterVisual(_XDisplay* display, unsigned long window, const FormatRequest& request);

} // namespace x11
