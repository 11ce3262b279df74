// Choosing an OpenGL window's configuration from those GLX offers on the screen.
#include "platform/x11_visual.h"

#include <GL/gl.h>
#include <X11/Xutil.h>
#include <array>

namespace x11 {
namespace {

// Tries the screen's configurations in two passes, first with a third of the requested colour bits
// as the minimum per channel, then with a minimum of one bit. The first configuration that suits
// the alpha request ends the search. One with unrequested alpha is only remembered, and is
// returned with unaskedAlpha set if neither pass finds better. alphaMask judges by the visual's
// own masks, so bits beside the colours count as alpha even where GLX reports an alpha size of 0.
// fillAlpha works on whatever context is current and shares no state with the choice.
int attribute(Display* display, GLXFBConfig config, int name) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, name, &value);
    return value;
}

} // namespace

VisualChoice chooseVisual(Display* display, int screen, const FormatRequest& request) {
    VisualChoice withAlpha{};
    // The colour bits asked for, else as many as the screen has (5 and 6 on a 16-bit one).
    const std::array<int, 2> channelBits = {request.colorBits / 3, 1};
    // Shared equally by four channels: 64 bits ask for at least 16 in each, and 0 leaves the
    // accumulation buffer out of the minimums.
    const int accumChannelBits = request.accumBits / 4;
    // A request of 24 bits tries 8 per channel, then 1. The second pass also runs when the first
    // met only configurations with alpha, so a shallower one without alpha beats a deeper one with
    // it.
    for (const int bits : channelBits) {
        // The sizes are minimums, but GLX_DOUBLEBUFFER must match exactly.
        const std::array<int, 31> wanted = {GLX_X_RENDERABLE,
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
                                            bits,
                                            GLX_GREEN_SIZE,
                                            bits,
                                            GLX_BLUE_SIZE,
                                            bits,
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
        GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted.data(), &count);
        // No alpha asked for is a minimum of none, which alpha meets: it is looked for apart, and
        // the first that fits otherwise is kept for a screen whose every OpenGL visual has alpha,
        // as one of 15 bits whose OpenGL visuals are all of depth 32.
        for (int i = 0; i < count; ++i) {
            XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
            if (!visual) {
                continue;
            }
            const bool alpha = alphaMask(visual->visual, visual->depth) != 0 ||
                               attribute(display, configs[i], GLX_ALPHA_SIZE) > 0;
            // The Visual belongs to the display, so the pointer outlives the XVisualInfo freed
            // next.
            const VisualChoice choice{configs[i], visual->visual, visual->depth, alpha};
            XFree(visual);
            if (request.alphaBits > 0 || !alpha) {
                XFree(configs);
                return VisualChoice{choice.config, choice.visual, choice.depth, false};
            }
            // Only the first is kept, so one from the deeper pass is not replaced by one from the
            // second.
            if (!withAlpha.config) {
                withAlpha = choice;
            }
        }
        if (configs) {
            XFree(configs);
        }
    }
    return withAlpha;
}

unsigned long alphaMask(const Visual* visual, int depth) {
    const unsigned long colours = visual->red_mask | visual->green_mask | visual->blue_mask;
    // Shifting by the full width of a 32-bit long would be undefined, hence the separate case.
    // With colour masks covering 0xFFFFFF, depth 32 leaves 0xFF000000 and depth 24 leaves 0.
    const unsigned long all = depth >= 32 ? 0xFFFFFFFFUL : (1UL << depth) - 1;
    return all & ~colours;
}

void fillAlpha() {
    // These two groups hold the colour mask, the clear colour and the scissor switch, which is all
    // that changes before the pop.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    // glClear obeys the scissor box, which would leave pixels outside it untouched.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

} // namespace x11
