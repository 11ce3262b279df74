// The framebuffer configuration, and with it the visual, of an OpenGL window, chosen before the
// window is made: GLX ranks configurations with an alpha channel first on some screens, and a
// compositing manager blends a window's alpha with what lies behind it.
#pragma once

#include <GL/glx.h>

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
    GLXFBConfig config; // null: none fits
    Visual* visual;
    int depth;
    // The visual has alpha bits though none were asked for, as no configuration without them is
    // offered on this screen: what is drawn must be made opaque before it is shown (fillAlpha).
    bool unaskedAlpha;
};

// The configuration GLX ranks first for a window of the request on the screen (glXChooseFBConfig):
// with at least the colour bits asked for where the screen has them, else as many as it has, and
// without alpha unless asked for, where any configuration is without.
VisualChoice chooseVisual(Display* display, int screen, const FormatRequest& request);

// The bits of the visual's pixels beside red, green and blue: its alpha channel; 0 if none.
unsigned long alphaMask(const Visual* visual, int depth);

// Sets the alpha of every pixel of the current OpenGL context's draw buffer to one, leaving the
// colours and the context's state as they were.
void fillAlpha();

} // namespace x11
