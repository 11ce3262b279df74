// The visual of an OpenGL window on X11, chosen before the window is made: GLX ranks visuals
// with an alpha channel first on some servers, and a compositing manager blends a window's alpha
// with what lies behind it.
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

struct VisualChoice {
    unsigned long id; // 0: none chosen (the server has no GLX, or nothing fits)
    // The visual has alpha bits though none were asked for, as no visual without them takes
    // OpenGL on this screen: what is drawn must be made opaque before it is shown (fillAlpha).
    bool unaskedAlpha;
};

// The visual for an OpenGL window of the request on display's default screen: the one GLX ranks
// first for it, with at least the colour bits asked for where the screen has them, else as many
// as it has, and without alpha unless asked for, where any visual is without. The server's list
// of its visuals' configurations is read with GLX's own request, so that this connection loads no
// OpenGL driver of its own.
VisualChoice chooseVisual(_XDisplay* display, const FormatRequest& request);

// Sets the alpha of every pixel of the current OpenGL context's draw buffer to one, leaving the
// colours and the context's state as they were.
void fillAlpha();

} // namespace x11
