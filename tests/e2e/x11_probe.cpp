// A small X client for the end-to-end tests: what xdotool and xwininfo cannot do.
//
//   x11_probe close WINDOW     sends the window manager's close request (WM_DELETE_WINDOW)
//   x11_probe fill WINDOW      paints the whole window white, as a mark that the next frame wipes
//   x11_probe picture WINDOW   prints what the window shows, one "name value" per line
//
// WINDOW is a decimal or 0x-hex window id; DISPLAY names the server. Exit code 0 on success, 2 on
// a usage or X error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

bool xFailed = false;

int recordError(Display* display, XErrorEvent* event) {
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "x11_probe: X error: %s (request %d)\n", text, event->request_code);
    xFailed = true;
    return 0;
}

int sendClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the window itself with no event mask: X delivers it to the window's owner.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return xFailed ? 2 : 0;
}

unsigned long allChannels(const Visual* visual) {
    return visual->red_mask | visual->green_mask | visual->blue_mask;
}

int fillWhite(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return 2;
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, allChannels(attributes.visual));
    XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height));
    XFreeGC(display, gc);
    XSync(display, False);
    return xFailed ? 2 : 0;
}

// One 8-bit channel of a pixel, for a TrueColor or DirectColor mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (!((mask >> shift) & 1u)) {
        ++shift;
    }
    const unsigned long maximum = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255u / maximum);
}

struct Rgb {
    unsigned r, g, b;
    bool black() const { return r == 0 && g == 0 && b == 0; }
    bool white() const { return r == 255 && g == 255 && b == 255; }
};

// Every lit box pixel is a grey light times the material, whose three colours are all multiples
// of (1, 0.5, 0.5): red twice green, green equal to blue, up to 8-bit rounding.
bool boxHue(const Rgb& c) {
    const int r = static_cast<int>(c.r);
    const int g = static_cast<int>(c.g);
    const int b = static_cast<int>(c.b);
    return std::abs(2 * g - r) <= 2 && std::abs(g - b) <= 1 && r > 0;
}

int describePicture(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        std::fprintf(stderr, "x11_probe: the window is not viewable\n");
        return 2;
    }
    const int width = attributes.width;
    const int height = attributes.height;
    ImagePtr image(XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap));
    if (!image || xFailed) {
        std::fprintf(stderr, "x11_probe: cannot read the window's pixels\n");
        return 2;
    }
    const Visual* visual = attributes.visual;
    const auto at = [&](int x, int y) {
        const unsigned long pixel = XGetPixel(image.get(), x, y);
        return Rgb{channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                   channel(pixel, visual->blue_mask)};
    };

    // The top corners look above the floor's horizon, where nothing can ever be.
    constexpr int CORNER = 8;
    long topCornersLit = 0;
    long black = 0, white = 0, boxColoured = 0, otherColoured = 0;
    long middleLit = 0, middleBoxColoured = 0;
    unsigned minRed = 255, maxRed = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(x, y);
            const bool middle =
                x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4;
            if (y < CORNER && (x < CORNER || x >= width - CORNER) && !c.black()) {
                ++topCornersLit;
            }
            middleLit += middle && !c.black() ? 1 : 0;
            if (c.black()) {
                ++black;
            } else if (c.white()) {
                ++white;
            } else if (boxHue(c)) {
                ++boxColoured;
                middleBoxColoured += middle ? 1 : 0;
                minRed = c.r < minRed ? c.r : minRed;
                maxRed = c.r > maxRed ? c.r : maxRed;
            } else {
                ++otherColoured;
                if (otherColoured <= 3) {
                    std::fprintf(stderr, "x11_probe: pixel (%d, %d) is (%u, %u, %u)\n", x, y, c.r,
                                 c.g, c.b);
                }
            }
        }
    }
    std::printf("width %d\nheight %d\n", width, height);
    std::printf("black %ld\nwhite %ld\nbox %ld\nother %ld\nmiddle_lit %ld\nmiddle_box %ld\n", black,
                white, boxColoured, otherColoured, middleLit, middleBoxColoured);
    std::printf("top_corners_lit %ld\nmin_red %u\nmax_red %u\n", topCornersLit,
                boxColoured ? minRed : 0, maxRed);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: x11_probe close|fill|picture WINDOW\n");
        return 2;
    }
    char* end = nullptr;
    const Window window = std::strtoul(argv[2], &end, 0);
    if (!end || *end != '\0' || window == 0) {
        std::fprintf(stderr, "x11_probe: bad window id '%s'\n", argv[2]);
        return 2;
    }
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "x11_probe: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(recordError);
    const char* command = argv[1];
    if (std::strcmp(command, "close") == 0) {
        return sendClose(display.get(), window);
    }
    if (std::strcmp(command, "fill") == 0) {
        return fillWhite(display.get(), window);
    }
    if (std::strcmp(command, "picture") == 0) {
        return describePicture(display.get(), window);
    }
    std::fprintf(stderr, "x11_probe: unknown command '%s'\n", command);
    return 2;
}
