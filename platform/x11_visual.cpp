// Choosing an OpenGL window's visual from the server's GLX configurations of its visuals.
#include "platform/x11_visual.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's own request macros, for GLX's requests; after the standard headers, whose min and max
// they would take for theirs, and before GLX's protocol, which takes its types.
#include <X11/Xlibint.h>
#undef min
#undef max

#include <GL/glxproto.h>

namespace x11 {
namespace {

// What the choice looks at of one visual's framebuffer configuration, as the server lists it.
struct Config {
    VisualID visual;
    int visualClass, rgba;
    int red, green, blue, alpha;
    std::array<int, 4> accum;
    int doubleBuffer, stereo, bufferSize, depth, stencil, auxBuffers, level;
    int caveat, transparentType, selectGroup, sampleBuffers, samples;
};

// The part of a configuration that GLX lists in a fixed order, then what follows it in pairs.
constexpr std::size_t FIXED_PROPERTIES = 18;

void takeFixed(Config* config, const std::uint32_t* values) {
    const auto value = [&](std::size_t i) { return static_cast<int>(values[i]); };
    config->visual = values[0];
    config->visualClass = value(1);
    config->rgba = value(2);
    config->red = value(3);
    config->green = value(4);
    config->blue = value(5);
    config->alpha = value(6);
    for (std::size_t i = 0; i < config->accum.size(); ++i) {
        config->accum[i] = value(7 + i);
    }
    config->doubleBuffer = value(11);
    config->stereo = value(12);
    config->bufferSize = value(13);
    config->depth = value(14);
    config->stencil = value(15);
    config->auxBuffers = value(16);
    config->level = value(17);
}

void takePair(Config* config, std::uint32_t property, int value) {
    switch (property) {
    case GLX_VISUAL_CAVEAT_EXT:
        config->caveat = value;
        break;
    case GLX_TRANSPARENT_TYPE:
        config->transparentType = value;
        break;
    case GLX_VISUAL_SELECT_GROUP_SGIX:
        config->selectGroup = value;
        break;
    case GLX_SAMPLE_BUFFERS:
        config->sampleBuffers = value;
        break;
    case GLX_SAMPLES:
        config->samples = value;
        break;
    default:
        break;
    }
}

// The configurations of the default screen's visuals, in the server's order, by GLX's
// GetVisualConfigs: what glXChooseVisual and glXChooseFBConfig read too, without the OpenGL
// driver that GLX's library loads for the connection. Empty without GLX.
std::vector<Config> serverConfigs(Display* dpy) {
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(dpy, "GLX", &opcode, &firstEvent, &firstError)) {
        return {};
    }
    LockDisplay(dpy);
    xGLXGetVisualConfigsReq* request = nullptr;
    GetReq(GLXGetVisualConfigs, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->glxCode = X_GLXGetVisualConfigs;
    request->screen = static_cast<CARD32>(DefaultScreen(dpy));
    xGLXGetVisualConfigsReply reply{};
    std::vector<std::uint32_t> values;
    if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, False)) {
        // The reply's length counts its 4-byte units past the first 32 bytes.
        values.resize(reply.length);
        _XRead(dpy, reinterpret_cast<char*>(values.data()), static_cast<long>(reply.length) * 4);
    }
    UnlockDisplay(dpy);
    SyncHandle();
    std::vector<Config> configs;
    const std::size_t perConfig = reply.numProps;
    if (perConfig < FIXED_PROPERTIES || (perConfig - FIXED_PROPERTIES) % 2 != 0 ||
        values.size() != perConfig * reply.numVisuals) {
        return configs;
    }
    for (std::size_t first = 0; first < values.size(); first += perConfig) {
        Config config{};
        takeFixed(&config, &values[first]);
        for (std::size_t i = first + FIXED_PROPERTIES; i < first + perConfig; i += 2) {
            takePair(&config, values[i], static_cast<int>(values[i + 1]));
        }
        configs.push_back(config);
    }
    return configs;
}

// GLX's order of preference, as glXChooseFBConfig sorts (GLX 1.4, 3.3.3): below 0 where a comes
// before b. Colour and accumulation bits count each channel in turn, with none first, then more.
int rank(const Config& a, const Config& b) {
    const auto smaller = [](int x, int y) { return x - y; };
    const auto noneOrLarger = [](int x, int y) {
        return x == y ? 0 : x == 0 ? -1 : y == 0 ? 1 : y - x;
    };
    const std::array<int, 17> order = {smaller(a.selectGroup, b.selectGroup),
                                       smaller(a.caveat, b.caveat),
                                       noneOrLarger(a.red, b.red),
                                       noneOrLarger(a.green, b.green),
                                       noneOrLarger(a.blue, b.blue),
                                       noneOrLarger(a.alpha, b.alpha),
                                       smaller(a.bufferSize, b.bufferSize),
                                       smaller(a.doubleBuffer, b.doubleBuffer),
                                       smaller(a.auxBuffers, b.auxBuffers),
                                       smaller(a.sampleBuffers, b.sampleBuffers),
                                       smaller(a.samples, b.samples),
                                       noneOrLarger(a.depth, b.depth),
                                       smaller(a.stencil, b.stencil),
                                       noneOrLarger(a.accum[0], b.accum[0]),
                                       noneOrLarger(a.accum[1], b.accum[1]),
                                       noneOrLarger(a.accum[2], b.accum[2]),
                                       noneOrLarger(a.accum[3], b.accum[3])};
    for (const int difference : order) {
        if (difference != 0) {
            return difference;
        }
    }
    return 0;
}

// What glXChooseFBConfig would take for the request, with at least channelBits per colour: an
// RGBA configuration of a TrueColor visual, in a buffering as asked, at least the bits asked for,
// and nothing that was not asked for (stereo, overlays, transparency).
bool fits(const Config& config, const FormatRequest& request, int channelBits) {
    const int accumChannelBits = request.accumBits / 4;
    return config.visual != 0 && config.rgba && config.visualClass == TrueColor &&
           (config.doubleBuffer != 0) == request.doubleBuffer && !config.stereo &&
           config.level == 0 &&
           (config.transparentType == 0 || config.transparentType == GLX_NONE) &&
           config.red >= channelBits && config.green >= channelBits && config.blue >= channelBits &&
           config.alpha >= request.alphaBits && config.depth >= request.depthBits &&
           config.stencil >= request.stencilBits &&
           std::all_of(config.accum.begin(), config.accum.end(),
                       [&](int bits) { return bits >= accumChannelBits; });
}

// Whether a visual's pixels have bits besides red, green and blue: an alpha channel.
bool visualHasAlpha(Display* display, VisualID id) {
    XVisualInfo wanted{};
    wanted.visualid = id;
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    if (!visual) {
        return true; // not one of this screen's: taken for the worst
    }
    const unsigned long channels = visual->red_mask | visual->green_mask | visual->blue_mask;
    const bool alpha = visual->depth > __builtin_popcountl(channels);
    XFree(visual);
    return alpha;
}

} // namespace

VisualChoice chooseVisual(Display* display, const FormatRequest& request) {
    if (!display) {
        return VisualChoice{0, false};
    }
    std::vector<Config> configs = serverConfigs(display);
    std::stable_sort(configs.begin(), configs.end(),
                     [](const Config& a, const Config& b) { return rank(a, b) < 0; });
    // The colour bits asked for, else as many as the screen has (5 and 6 on a 16-bit one).
    const std::array<int, 2> channelBits = {request.colorBits / 3, 1};
    // No alpha asked for is a minimum of none, which alpha meets: it is looked for apart, and the
    // first that fits otherwise is kept for a screen whose every OpenGL visual has alpha, as one
    // of 15 bits whose OpenGL visuals are all of depth 32.
    const Config* withAlpha = nullptr;
    for (const int bits : channelBits) {
        for (const Config& config : configs) {
            if (!fits(config, request, bits)) {
                continue;
            }
            if (request.alphaBits > 0 ||
                (config.alpha == 0 && !visualHasAlpha(display, config.visual))) {
                return VisualChoice{config.visual, false};
            }
            if (!withAlpha) {
                withAlpha = &config;
            }
        }
    }
    return withAlpha ? VisualChoice{withAlpha->visual, visualHasAlpha(display, withAlpha->visual)}
                     : VisualChoice{0, false};
}

void fillAlpha() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

} // namespace x11
