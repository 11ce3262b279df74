// Choosing an OpenGL window's visual through GLX.
#include "platform/x11_visual.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>

namespace x11 {
namespace {

// Whether a visual's pixels have bits besides red, green and blue: an alpha channel.
bool visualHasAlpha(const XVisualInfo& visual) {
    const unsigned long channels = visual.red_mask | visual.green_mask | visual.blue_mask;
    return visual.depth > __builtin_popcountl(channels);
}

// The best visual GLX ranks for the request with at least channelBits per colour, and with no
// alpha unless asked for; 0 if there is none.
VisualID pickVisual(Display* display, const FormatRequest& request, int channelBits) {
    const int accumChannelBits = request.accumBits / 4;
    const std::array<int, 33> attributes = {GLX_X_RENDERABLE,
                                            True,
                                            GLX_DRAWABLE_TYPE,
                                            GLX_WINDOW_BIT,
                                            GLX_RENDER_TYPE,
                                            GLX_RGBA_BIT,
                                            GLX_X_VISUAL_TYPE,
                                            GLX_TRUE_COLOR,
                                            GLX_DOUBLEBUFFER,
                                            request.doubleBuffer ? True : False,
                                            GLX_RED_SIZE,
                                            channelBits,
                                            GLX_GREEN_SIZE,
                                            channelBits,
                                            GLX_BLUE_SIZE,
                                            channelBits,
                                            GLX_ALPHA_SIZE,
                                            request.alphaBits,
                                            GLX_DEPTH_SIZE,
                                            request.depthBits,
                                            GLX_STENCIL_SIZE,
                                            request.stencilBits,
                                            GLX_ACCUM_RED_SIZE,
                                            accumChannelBits,
                                            GLX_ACCUM_GREEN_SIZE,
                                            accumChannelBits,
                                            GLX_ACCUM_BLUE_SIZE,
                                            accumChannelBits,
                                            GLX_ACCUM_ALPHA_SIZE,
                                            accumChannelBits,
                                            None};
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(display, DefaultScreen(display), attributes.data(), &count);
    VisualID chosen = 0;
    // GLX ranks the best first; a request of no alpha is a minimum of none, which alpha meets.
    for (int i = 0; i < count && chosen == 0; ++i) {
        int alpha = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_ALPHA_SIZE, &alpha);
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
        if (visual && (request.alphaBits > 0 || (alpha == 0 && !visualHasAlpha(*visual)))) {
            chosen = visual->visualid;
        }
        if (visual) {
            XFree(visual);
        }
    }
    if (configs) {
        XFree(configs);
    }
    return chosen;
}

} // namespace

unsigned long betterVisual(Display* display, unsigned long window, const FormatRequest& request) {
    XWindowAttributes attributes{};
    if (!display || request.alphaBits > 0 || !XGetWindowAttributes(display, window, &attributes)) {
        return 0;
    }
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* current = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    const bool alpha = current && visualHasAlpha(*current);
    if (current) {
        XFree(current);
    }
    if (!alpha) {
        return 0;
    }
    const VisualID visual = pickVisual(display, request, request.colorBits / 3);
    // A screen of fewer colour bits: the closest it has.
    return visual != 0 ? visual : pickVisual(display, request, 1);
}

} // namespace x11
