// Drives and reads a window of the real program through the X server, the way a user, a window
// manager or a screenshot would: real input through the XTest extension, close requests as
// WM_DELETE_WINDOW messages, and the window's own pixels.
//
//   xdrive wait    WINDOW SECONDS   until WINDOW is viewable; prints its id
//   xdrive key     WINDOW KEYSYM    one press and release (e.g. Escape), the pointer inside
//   xdrive storm   WINDOW PRESSES   PRESSES key presses, each with its release and a pointer
//                                   motion, sent back to back
//   xdrive send    WINDOW CHORD...  each chord (Escape, alt+F4, shift+a: modifiers alt, ctrl,
//                                   shift and super) sent to the window itself, as a tool that
//                                   types into one window does, focus or not, 20 ms apart
//   xdrive close   WINDOW [COUNT]   COUNT close requests in a row (one by default)
//   xdrive fill    WINDOW [PART]    paints the whole window white, as a mark the next frame wipes
//   xdrive picture WINDOW [PART]    prints what the window shows, one "name value" per line,
//                                   how many of its pixels are not opaque, a digest of its
//                                   colours, and how far its red may be from what was drawn
//   xdrive layout  WINDOW           prints the window's place, size and visual, and what the
//                                   window manager made of it: its frame and the window's state
//   xdrive ask     WINDOW REQUEST   asks the window manager, as a pager or a user's tool would:
//                                   resize (the core protocol's request), moveresize (EWMH's),
//                                   maximize, fullscreen or close; returns once the
//                                   manager has dealt with it (close: once it is sent)
//   xdrive extents WINDOW L,R,T,B   sets the window's _NET_FRAME_EXTENTS, as a window manager
//                                   tells its frame (0,0,0,0: none)
//   xdrive focus   -                prints where the keyboard focus is: none, pointer-root (keys go
//                                   to the window under the pointer), or the id of the window
//                                   that has it
//   xdrive watch   - SECONDS        for SECONDS, prints how the top-level windows are created,
//                                   configured, mapped and destroyed, and when one created
//                                   meanwhile is reparented or its size hints change, one line
//                                   each as it comes, ending in the milliseconds since the watch
//                                   began when it came; the first line, "ready", says the watch has
//                                   begun
//   xdrive story   WINDOW WATCH     prints what the lines of a watch (the file WATCH) tell of the
//                                   window and its frame (its top-level ancestor now), one "name
//                                   value" per line, times in the watch's milliseconds: when the
//                                   window was first reparented ("framed_at")
//                                   and when its size hints first changed after that, as it asked
//                                   for a size ("asked_at"); when the frame was first mapped
//                                   ("frame_mapped_at"), its size then ("frame_first"), the last
//                                   size it was given ("frame_last") and when, from that mapping
//                                   on, it first had it ("frame_fitted_at"); and each place and
//                                   size it showed at from that mapping on, in turn, a run of the
//                                   same once ("frame_shown X,Y,WIDTH,HEIGHT", a line each). What
//                                   the watch never saw is left out
//
// PART, "X,Y,WIDTH,HEIGHT" in the window's own coordinates, narrows fill and picture to that part
// of the window (such as the client area inside a frame the window draws itself).
//
// WINDOW is a window id (decimal or 0x-hex) or the title of a viewable top-level window; DISPLAY
// names the server. Exits 0 when done, 1 with a message on standard error when it cannot, an X
// error included.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/x_client.h"

namespace {

constexpr int WAIT_STEP_MS = 20;

// Keys a user might hit at random; no modifier (Alt+F4 would close the window) and no Escape.
constexpr std::array<const char*, 24> STORM_KEYS = {
    "a", "s",     "d",    "f",      "j",   "k",  "l",    "q",     "w",  "z",  "x",  "c",
    "1", "space", "Left", "Return", "Tab", "Up", "Down", "Right", "F1", "F2", "F5", "BackSpace"};

struct DisplayCloser {
    void operator()(Display* display) const { xclient::close(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

int fail(const char* what) {
    std::fprintf(stderr, "xdrive: %s\n", what);
    return 1;
}

// Every request so far answered: 0 if none of them failed.
int finish(Display* display) {
    return xclient::sync(display) ? 0 : 1;
}

// The window an argument names: an id as given, else the window with that title; 0 if none.
Window resolve(Display* display, const char* name) {
    char* end = nullptr;
    const Window id = std::strtoul(name, &end, 0);
    if (end != name && *end == '\0') {
        return id;
    }
    return xclient::findByTitle(display, name);
}

bool parseCount(const char* text, long* count) {
    char* end = nullptr;
    *count = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && *count >= 1;
}

// A time from now, SECONDS given as text; false if the text is no number of seconds.
bool parseDeadline(const char* text, std::chrono::steady_clock::time_point* deadline) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || seconds < 0) {
        return false;
    }
    *deadline = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(seconds));
    return true;
}

// The pointer into the window, as a user would put it there before typing.
bool pointInto(Display* display, Window window) {
    xclient::Geometry area{};
    if (!xclient::geometry(display, window, &area)) {
        return false;
    }
    XTestFakeMotionEvent(display, -1, area.x + area.width / 2, area.y + area.height / 2,
                         CurrentTime);
    XSync(display, False);
    return true;
}

int waitFor(Display* display, const char* name, const char* secondsText) {
    std::chrono::steady_clock::time_point deadline;
    if (!parseDeadline(secondsText, &deadline)) {
        return fail("bad number of seconds");
    }
    while (std::chrono::steady_clock::now() < deadline) {
        if (const Window window = resolve(display, name);
            window && xclient::viewable(display, window)) {
            std::printf("0x%lx\n", window);
            return finish(display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
    }
    return fail("no such window appeared in time");
}

int showFocus(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None) {
        std::printf("none\n");
    } else if (focus == PointerRoot) {
        std::printf("pointer-root\n");
    } else {
        std::printf("0x%lx\n", focus);
    }
    return finish(display);
}

int key(Display* display, Window window, const char* keysymName) {
    if (!pointInto(display, window) || !xclient::typeChord(display, {keysymName})) {
        return fail("cannot press that key");
    }
    return finish(display);
}

int storm(Display* display, Window window, const char* pressesText) {
    long presses = 0;
    xclient::Geometry area{};
    if (!parseCount(pressesText, &presses) || !xclient::geometry(display, window, &area) ||
        area.width < 3 || area.height < 3 || !pointInto(display, window)) {
        return fail("cannot storm that window");
    }
    for (long sent = 0; sent < presses; ++sent) {
        if (!xclient::typeChord(display,
                                {STORM_KEYS[static_cast<size_t>(sent) % STORM_KEYS.size()]})) {
            return fail("a storm key has no key code on this server");
        }
        // A different point each time, so that every motion is a real one; all inside.
        const int px = area.x + 1 + static_cast<int>(sent * 7 % (area.width - 2));
        const int py = area.y + 1 + static_cast<int>(sent * 13 % (area.height - 2));
        XTestFakeMotionEvent(display, -1, px, py, CurrentTime);
    }
    return finish(display);
}

// The key code at which the server's own keyboard map has KEYSYM unshifted (its first group and
// level), so that the key means that keysym and no other of its levels on any keymap; 0 if none.
KeyCode unshiftedCode(Display* display, KeySym keysym) {
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    for (int code = first; code <= last; ++code) {
        if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0) == keysym) {
            return static_cast<KeyCode>(code);
        }
    }
    return 0;
}

struct ChordKey {
    KeyCode code;
    unsigned int mask; // the modifier's state bit; 0 for the chord's last key
};

// The state bit of the modifier whose keys, in the server's modifier map, include CODE; 0 if none.
unsigned int modifierMask(Display* display, KeyCode code) {
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    for (int index = 0; map && index < 8 * map->max_keypermod && mask == 0; ++index) {
        if (map->modifiermap[index] == code) {
            mask = 1U << (index / map->max_keypermod);
        }
    }
    if (map) {
        XFreeModifiermap(map);
    }
    return mask;
}

// The keys of a chord such as alt+F4, by the server's own maps: each modifier's key with its
// state bit, then the key itself. False if the server has no such key.
bool chordKeys(Display* display, const std::string& chord, std::vector<ChordKey>* keys) {
    static constexpr std::array<std::array<const char*, 2>, 4> MODIFIERS = {
        {{"alt", "Alt_L"}, {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"super", "Super_L"}}};
    std::vector<std::string> names;
    for (size_t start = 0;;) {
        const size_t plus = chord.find('+', start);
        names.push_back(chord.substr(start, plus == std::string::npos ? plus : plus - start));
        if (plus == std::string::npos) {
            break;
        }
        start = plus + 1;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const bool modifier = i + 1 < names.size();
        std::string name = names[i];
        if (modifier) {
            const auto* known = std::find_if(MODIFIERS.begin(), MODIFIERS.end(),
                                             [&](const auto& pair) { return name == pair[0]; });
            if (known == MODIFIERS.end()) {
                return false;
            }
            name = (*known)[1];
        }
        const KeySym keysym = XStringToKeysym(name.c_str());
        const KeyCode code = keysym == NoSymbol ? 0 : unshiftedCode(display, keysym);
        const unsigned int mask = modifier && code != 0 ? modifierMask(display, code) : 0;
        if (code == 0 || (modifier && mask == 0)) {
            return false;
        }
        keys->push_back({code, mask});
    }
    return true;
}

// One key event to the window, with the modifiers held before it in STATE.
bool sendKeyEvent(Display* display, Window window, int type, KeyCode code, unsigned int state) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.state = state;
    event.xkey.keycode = code;
    event.xkey.same_screen = True;
    return XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                      &event) != 0;
}

int sendChords(Display* display, Window window, char** chords, int count) {
    for (int i = 0; i < count; ++i) {
        std::vector<ChordKey> keys;
        if (!chordKeys(display, chords[i], &keys)) {
            return fail("a key of the chord has no unshifted key code on this server");
        }
        unsigned int state = 0;
        bool sent = true;
        for (const ChordKey& key : keys) {
            sent = sent && sendKeyEvent(display, window, KeyPress, key.code, state);
            state |= key.mask;
        }
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            sent = sent && sendKeyEvent(display, window, KeyRelease, key->code, state);
            state &= ~key->mask;
        }
        if (!sent || !xclient::sync(display)) {
            return fail("cannot send the keys");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

int sendClose(Display* display, Window window, const char* countText) {
    long count = 1;
    if (countText && !parseCount(countText, &count)) {
        return fail("bad count of close requests");
    }
    if (!xclient::requestClose(display, window, count)) {
        return fail("cannot send the close request");
    }
    return finish(display);
}

unsigned long allChannels(const Visual* visual) {
    return visual->red_mask | visual->green_mask | visual->blue_mask;
}

struct Part {
    int x, y, width, height;
};

// The part of the window named by "X,Y,WIDTH,HEIGHT", or the whole window without one; false if
// it does not lie inside the window.
bool partOf(const XWindowAttributes& attributes, const char* text, Part* part) {
    *part = Part{0, 0, attributes.width, attributes.height};
    if (!text) {
        return true;
    }
    char end = '\0';
    const int fields =
        std::sscanf(text, "%d,%d,%d,%d%c", &part->x, &part->y, &part->width, &part->height, &end);
    return fields == 4 && part->x >= 0 && part->y >= 0 && part->width > 0 && part->height > 0 &&
           part->x + part->width <= attributes.width && part->y + part->height <= attributes.height;
}

int fillWhite(Display* display, Window window, const char* partText) {
    XWindowAttributes attributes{};
    Part part{};
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !partOf(attributes, partText, &part)) {
        return fail("cannot paint the window");
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, allChannels(attributes.visual));
    // Over the window's children too: Wine draws OpenGL into a child of the client area.
    XSetSubwindowMode(display, gc, IncludeInferiors);
    XFillRectangle(display, window, gc, part.x, part.y, static_cast<unsigned>(part.width),
                   static_cast<unsigned>(part.height));
    XFreeGC(display, gc);
    return finish(display);
}

using xclient::Rgb;

bool isBlack(const Rgb& c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

bool isWhite(const Rgb& c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// How far a channel read back may be from the colour drawn, in 8-bit units: half a unit where the
// channel has 8 bits; elsewhere a whole step of its own bits (OpenGL may dither down to them) and
// one more for the step scaled to 8 bits, downwards.
double channelError(unsigned long mask) {
    const int bits = __builtin_popcountl(mask);
    return bits == 8 ? 0.5 : 255.0 / ((1 << bits) - 1) + 1;
}

// Every lit box pixel is a grey light times the material, whose three colours are all multiples
// of (1, 0.5, 0.5): red twice green, green equal to blue, up to the rounding of the visual's
// channels (8 bits each, or 5, 6 and 5 on a 16-bit screen).
bool boxHue(const Rgb& c, const Visual* visual) {
    const int r = static_cast<int>(c.r);
    const int g = static_cast<int>(c.g);
    const int b = static_cast<int>(c.b);
    const double red = channelError(visual->red_mask);
    const double green = channelError(visual->green_mask);
    const double blue = channelError(visual->blue_mask);
    return std::abs(2 * g - r) <= std::ceil(2 * green + red) &&
           std::abs(g - b) <= std::ceil(green + blue) && r > 0;
}

int describePicture(Display* display, Window window, const char* partText) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return fail("the window is not viewable");
    }
    Part part{};
    if (!partOf(attributes, partText, &part)) {
        return fail("that part is not inside the window");
    }
    const int width = part.width;
    const int height = part.height;
    ImagePtr image(XGetImage(display, window, part.x, part.y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap));
    if (!image || !xclient::sync(display)) {
        return fail("cannot read the window's pixels");
    }
    const auto at = [&](int x, int y) {
        return xclient::colourOf(XGetPixel(image.get(), x, y), attributes.visual);
    };
    // A visual's bits besides its colours are alpha, which a compositing manager blends with what
    // lies behind: a pixel with any of them clear is see-through there.
    const unsigned long depthBits =
        attributes.depth >= 32 ? 0xFFFFFFFFUL : (1UL << attributes.depth) - 1;
    const unsigned long alphaBits = depthBits & ~allChannels(attributes.visual);
    long translucent = 0;

    // The top corners look above the floor's horizon, where nothing can ever be.
    constexpr int CORNER = 8;
    long topCornersLit = 0;
    long black = 0, white = 0, boxColoured = 0, otherColoured = 0;
    long middleLit = 0, middleBoxColoured = 0;
    unsigned minRed = 255, maxRed = 0;
    // FNV-1a over every colour, so that two pictures can be told apart.
    unsigned long long digest = 14695981039346656037ULL;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(x, y);
            for (const unsigned channel : {c.r, c.g, c.b}) {
                digest = (digest ^ channel) * 1099511628211ULL;
            }
            translucent += (XGetPixel(image.get(), x, y) & alphaBits) != alphaBits ? 1 : 0;
            const bool middle =
                x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4;
            if (y < CORNER && (x < CORNER || x >= width - CORNER) && !isBlack(c)) {
                ++topCornersLit;
            }
            middleLit += middle && !isBlack(c) ? 1 : 0;
            if (isBlack(c)) {
                ++black;
            } else if (isWhite(c)) {
                ++white;
            } else if (boxHue(c, attributes.visual)) {
                ++boxColoured;
                middleBoxColoured += middle ? 1 : 0;
                minRed = c.r < minRed ? c.r : minRed;
                maxRed = c.r > maxRed ? c.r : maxRed;
            } else {
                ++otherColoured;
                if (otherColoured <= 3) {
                    std::fprintf(stderr, "xdrive: pixel (%d, %d) is (%u, %u, %u)\n", x, y, c.r, c.g,
                                 c.b);
                }
            }
        }
    }
    std::printf("width %d\nheight %d\n", width, height);
    std::printf("black %ld\nwhite %ld\nbox %ld\nother %ld\nmiddle_lit %ld\nmiddle_box %ld\n", black,
                white, boxColoured, otherColoured, middleLit, middleBoxColoured);
    std::printf("top_corners_lit %ld\nmin_red %u\nmax_red %u\ntranslucent %ld\n", topCornersLit,
                boxColoured ? minRed : 0, maxRed, translucent);
    std::printf("digest %016llx\nred_error %d\n", digest,
                static_cast<int>(std::ceil(channelError(attributes.visual->red_mask))));
    return 0;
}

int layout(Display* display, Window window) {
    xclient::Geometry client{};
    if (!xclient::geometry(display, window, &client)) {
        return fail("cannot read the window's place");
    }
    std::printf("client_x %d\nclient_y %d\nclient_width %d\nclient_height %d\n", client.x, client.y,
                client.width, client.height);
    const std::vector<long> extents =
        xclient::longs(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4) {
        std::printf("extents_left %ld\nextents_right %ld\nextents_top %ld\nextents_bottom %ld\n",
                    extents[0], extents[1], extents[2], extents[3]);
    }
    // The frame's outer geometry, its border included. A manager that is replaced or ends gives
    // its frame window up, which may go as it is read: what holds the window then is read.
    constexpr int FRAME_READS = 10;
    Window frame = 0;
    XWindowAttributes outer{};
    bool read = false;
    for (int attempt = 0; attempt < FRAME_READS && !read; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
        }
        const xclient::IgnoreVanishedWindows framesMayGo;
        frame = xclient::topLevel(display, window);
        read = frame != 0 && XGetWindowAttributes(display, frame, &outer) != 0;
    }
    if (!read) {
        return fail("cannot read the frame");
    }
    std::printf("frame 0x%lx\nframe_x %d\nframe_y %d\nframe_width %d\nframe_height %d\n", frame,
                outer.x, outer.y, outer.width + 2 * outer.border_width,
                outer.height + 2 * outer.border_width);
    std::printf("state %s\nallowed %s\n",
                xclient::atomNames(display, window, "_NET_WM_STATE").c_str(),
                xclient::atomNames(display, window, "_NET_WM_ALLOWED_ACTIONS").c_str());
    // The visual's depth against its colour bits: more depth than colour is an alpha channel.
    XWindowAttributes own{};
    XGetWindowAttributes(display, window, &own);
    std::printf("depth %d\ncolour_bits %d\n", own.depth,
                __builtin_popcountl(allChannels(own.visual)));
    return finish(display);
}

constexpr double MANAGER_SECONDS = 30;

// Returns once the window manager has dealt with everything sent to it before: it takes its
// requests in order, and it must carry out the configure request of a window it does not manage
// (one never mapped) for that window's owner to see the change. Without a manager the server
// does it at once.
bool managerDone(Display* display) {
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    XResizeWindow(display, probe, 2, 2);
    XFlush(display);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(MANAGER_SECONDS);
    bool done = false;
    while (!done) {
        while (XPending(display) > 0 && !done) {
            XEvent event;
            XNextEvent(display, &event);
            done = event.type == ConfigureNotify && event.xconfigure.window == probe &&
                   event.xconfigure.width == 2;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (done || left.count() <= 0) {
            break;
        }
        pollfd wake{ConnectionNumber(display), POLLIN, 0};
        poll(&wake, 1, static_cast<int>(left.count()));
    }
    XDestroyWindow(display, probe);
    return done;
}

// A message to the root window about the window, as EWMH has clients ask the manager.
void askManager(Display* display, Window window, const char* type,
                const std::array<long, 5>& data) {
    xclient::sendMessage(display, window, type, data, DefaultRootWindow(display),
                         SubstructureRedirectMask | SubstructureNotifyMask);
}

int ask(Display* display, Window window, std::string_view request) {
    constexpr long ADD = 1;
    constexpr long FROM_USER = 2; // a pager or a user's tool, which managers obey most readily
    if (request == "resize") {
        // The core protocol's request, as xdotool's windowsize makes it; the manager gets it
        // redirected, and cannot tell it from the window's own.
        XResizeWindow(display, window, 800, 600);
    } else if (request == "moveresize") {
        // EWMH's message with the new width and height.
        constexpr long WIDTH_AND_HEIGHT = (1L << 10) | (1L << 11);
        askManager(display, window, "_NET_MOVERESIZE_WINDOW",
                   {WIDTH_AND_HEIGHT | (FROM_USER << 12), 0, 0, 800, 600});
    } else if (request == "maximize") {
        askManager(display, window, "_NET_WM_STATE",
                   {ADD, static_cast<long>(xclient::atom(display, "_NET_WM_STATE_MAXIMIZED_VERT")),
                    static_cast<long>(xclient::atom(display, "_NET_WM_STATE_MAXIMIZED_HORZ")),
                    FROM_USER, 0});
    } else if (request == "fullscreen") {
        askManager(display, window, "_NET_WM_STATE",
                   {ADD, static_cast<long>(xclient::atom(display, "_NET_WM_STATE_FULLSCREEN")), 0,
                    FROM_USER, 0});
    } else if (request == "close") {
        askManager(display, window, "_NET_CLOSE_WINDOW", {CurrentTime, FROM_USER, 0, 0, 0});
        return finish(display);
    } else {
        return fail("no such request");
    }
    if (!managerDone(display)) {
        return fail("the window manager did not answer in time");
    }
    return finish(display);
}

int setExtents(Display* display, Window window, const char* text) {
    std::vector<long> extents(4);
    if (std::sscanf(text, "%ld,%ld,%ld,%ld", &extents[0], &extents[1], &extents[2], &extents[3]) !=
        4) {
        return fail("extents are LEFT,RIGHT,TOP,BOTTOM");
    }
    xclient::setLongs(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, extents);
    return finish(display);
}

int watch(Display* display, const char* secondsText) {
    std::chrono::steady_clock::time_point deadline;
    if (!parseDeadline(secondsText, &deadline)) {
        return fail("bad number of seconds");
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const auto begun = std::chrono::steady_clock::now();
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const long long at = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - begun)
                                     .count();
            // Outer sizes, the border included, as the screen shows them; of the windows
            // watched themselves, only their reparenting and their hints.
            const bool topLevel = event.xany.window == DefaultRootWindow(display);
            if (!topLevel && event.type != ReparentNotify && event.type != PropertyNotify) {
                continue;
            }
            if (event.type == CreateNotify) {
                const XCreateWindowEvent& e = event.xcreatewindow;
                std::printf("create 0x%lx %d %d %d %d %lld\n", e.window, e.x, e.y,
                            e.width + 2 * e.border_width, e.height + 2 * e.border_width, at);
                // A window that goes at once takes its selection with it.
                const xclient::IgnoreVanishedWindows vanishing;
                XSelectInput(display, e.window, PropertyChangeMask | StructureNotifyMask);
                XSync(display, False);
            } else if (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NORMAL_HINTS) {
                std::printf("hints 0x%lx %lld\n", event.xproperty.window, at);
            } else if (event.type == ReparentNotify &&
                       event.xreparent.event == event.xreparent.window) {
                std::printf("reparent 0x%lx 0x%lx %lld\n", event.xreparent.window,
                            event.xreparent.parent, at);
            } else if (event.type == ConfigureNotify) {
                const XConfigureEvent& e = event.xconfigure;
                std::printf("configure 0x%lx %d %d %d %d %lld\n", e.window, e.x, e.y,
                            e.width + 2 * e.border_width, e.height + 2 * e.border_width, at);
            } else if (event.type == MapNotify) {
                std::printf("map 0x%lx %lld\n", event.xmap.window, at);
            } else if (event.type == UnmapNotify) {
                std::printf("unmap 0x%lx %lld\n", event.xunmap.window, at);
            } else if (event.type == DestroyNotify) {
                std::printf("destroy 0x%lx %lld\n", event.xdestroywindow.window, at);
            }
            std::fflush(stdout);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        // Woken as soon as an event comes, so that its time is when it came.
        pollfd wake{ConnectionNumber(display), POLLIN, 0};
        poll(&wake, 1, static_cast<int>(left.count()) + 1);
    }
}

// What the lines of a watch (the file WATCH) tell of the window and of its frame, the window's
// top-level ancestor now, as the cases compare them (see the usage at the top).
int story(Display* display, Window window, const char* watchFile) {
    std::ifstream watched(watchFile);
    if (!watched) {
        return fail("cannot read the watch");
    }
    const Window frame = xclient::topLevel(display, window);
    std::optional<long long> framedAt, askedAt;
    bool mapped = false;
    std::string size = "?", place = "?"; // the frame's last, as the watch saw them come
    std::vector<std::pair<std::string, long long>> sizes; // from its first mapping on, with when
    std::vector<std::string> shown;
    const auto show = [&shown](const std::string& now) {
        if (shown.empty() || shown.back() != now) {
            shown.push_back(now);
        }
    };
    for (std::string line; std::getline(watched, line);) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        if (words.size() < 3) {
            continue; // "ready"
        }
        const std::string& kind = words[0];
        const Window about = std::strtoul(words[1].c_str(), nullptr, 16);
        const long long at = std::strtoll(words.back().c_str(), nullptr, 10);
        if (about == window && kind == "reparent" && !framedAt) {
            framedAt = at;
        } else if (about == window && kind == "hints" && framedAt && !askedAt) {
            askedAt = at;
        }
        if (about != frame) {
            continue;
        }
        if ((kind == "create" || kind == "configure") && words.size() == 7) {
            size = words[4] + "x" + words[5];
            place = words[2] + "," + words[3] + "," + words[4] + "," + words[5];
            if (mapped) {
                sizes.emplace_back(size, at);
                show(place);
            }
        } else if (kind == "map" && !mapped) {
            mapped = true;
            sizes.emplace_back(size, at);
            show(place);
        }
    }
    if (framedAt) {
        std::printf("framed_at %lld\n", *framedAt);
    }
    if (askedAt) {
        std::printf("asked_at %lld\n", *askedAt);
    }
    if (mapped) {
        const auto fitted = std::find_if(sizes.begin(), sizes.end(),
                                         [&size](const auto& s) { return s.first == size; });
        std::printf("frame_mapped_at %lld\nframe_first %s\nframe_last %s\nframe_fitted_at %lld\n",
                    sizes.front().second, sizes.front().first.c_str(), size.c_str(),
                    fitted->second);
        for (const std::string& each : shown) {
            std::printf("frame_shown %s\n", each.c_str());
        }
    }
    return finish(display);
}

} // namespace

int main(int argc, char** argv) {
    const bool chords = argc >= 4 && std::string_view(argv[1]) == "send";
    if (argc < 3 || (argc > 4 && !chords)) {
        return fail("usage: xdrive wait|key|storm|send|close|fill|picture|layout|ask|extents|"
                    "watch|story|focus WINDOW [ARGUMENT...]");
    }
    const std::string_view command = argv[1];
    const char* name = argv[2];
    const char* argument = argc == 4 ? argv[3] : nullptr;
    const bool needsArgument = command == "wait" || command == "key" || command == "storm" ||
                               command == "ask" || command == "watch" || command == "extents" ||
                               command == "story";
    const bool takesNone = command == "layout" || command == "focus";
    const bool fits = chords          ? true
                      : needsArgument ? argument != nullptr
                      : takesNone     ? argument == nullptr
                                  : command == "close" || command == "fill" || command == "picture";
    if (!fits) {
        return fail("unknown command or wrong arguments");
    }
    DisplayPtr owned(xclient::open("xdrive"));
    if (!owned) {
        return fail("cannot open the display");
    }
    Display* display = owned.get();

    if (command == "key" || command == "storm") {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
            return fail("the X server has no XTest extension");
        }
    }
    if (command == "wait") {
        return waitFor(display, name, argument);
    }
    if (command == "watch") {
        return watch(display, argument);
    }
    if (command == "focus") {
        return showFocus(display);
    }
    const Window window = resolve(display, name);
    if (!window) {
        return fail("no such window");
    }
    if (command == "key") {
        return key(display, window, argument);
    }
    if (command == "send") {
        return sendChords(display, window, argv + 3, argc - 3);
    }
    if (command == "storm") {
        return storm(display, window, argument);
    }
    if (command == "close") {
        return sendClose(display, window, argument);
    }
    if (command == "fill") {
        return fillWhite(display, window, argument);
    }
    if (command == "extents") {
        return setExtents(display, window, argument);
    }
    if (command == "layout") {
        return layout(display, window);
    }
    if (command == "ask") {
        return ask(display, window, argument);
    }
    if (command == "story") {
        return story(display, window, argument);
    }
    return describePicture(display, window, argument);
}
