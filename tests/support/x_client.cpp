/*
 * Keeps one X connection for the process and turns X errors on it into a flag, where Xlib's
 * default handler would end the program. Opening stores the connection and installs the error
 * handler; the handler raises the flag as errors are read, and sync reports and clears it, so
 * callers send their requests first and then sync to learn whether they worked. Window lookups run
 * under a counted guard that turns a vanished window into a plain false or 0. Key presses and
 * close requests are sent without waiting for their outcome, so their errors surface at a later
 * sync.
 */
#include "support/x_client.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace xclient {
namespace {

// With 20 ms between tries, 100 attempts mean at most 99 sleeps, about two seconds of waiting
// besides the attempts themselves.
constexpr int OPEN_ATTEMPTS = 100;
constexpr useconds_t OPEN_RETRY_US = 20000;

// The client's whole state: one connection per process.
struct Client {
    Display* display;
    const char* who;      // names the process in its messages
    XErrorHandler before; // for the errors of the process's other connections
    bool failed;          // an X error came since the last sync
    // A count and not a flag, so that guards can nest: the inner one's end leaves the outer one in
    // force.
    int ignoringVanished; // IgnoreVanishedWindows alive
};
Client client{};

// Xlib calls this for every X error of the process, on any connection, from inside whatever call
// read it; it may make no request.
int onError(Display* display, XErrorEvent* event) {
    if (display != client.display) {
        return client.before ? client.before(display, event) : 0;
    }
    // Judged when the error is read, not when its request was sent: a request without a reply
    // needs a sync while the guard lives, or its error counts as a failure.
    if (client.ignoringVanished > 0 && event->error_code == BadWindow) {
        return 0;
    }
    std::array<char, 256> text{};
    XGetErrorText(display, event->error_code, text.data(), static_cast<int>(text.size()));
    std::fprintf(stderr, "%s: X error: %s (request %d)\n", client.who, text.data(),
                 event->request_code);
    client.failed = true;
    return 0;
}

bool hasTitle(Display* display, Window window, const char* title) {
    const IgnoreVanishedWindows ignored;
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) {
        return false;
    }
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// One 8-bit channel of a pixel, by the channel's mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    // Ends because the mask is not zero here.
    while (!((mask >> shift) & 1u)) {
        ++shift;
    }
    const unsigned long maximum = mask >> shift;
    // Scales the channel's own range to 0..255, rounding down: with mask 0xF800 the shift is 11
    // and the maximum 31, so a field of 16 gives 16 * 255 / 31 = 131, and 31 gives 255.
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255u / maximum);
}

} // namespace

Display* open(const char* who) {
    Display* display = XOpenDisplay(nullptr);
    // Without DISPLAY set, the first failure is final and nothing is waited for.
    for (int attempt = 1; !display && attempt < OPEN_ATTEMPTS && std::getenv("DISPLAY");
         ++attempt) {
        usleep(OPEN_RETRY_US);
        display = XOpenDisplay(nullptr);
    }
    if (display) {
        client.display = display;
        client.who = who;
        client.before = XSetErrorHandler(onError);
    }
    return display;
}

bool sync(Display* display) {
    // False keeps the queued events for the caller to read.
    XSync(display, False);
    const bool answered = !client.failed;
    client.failed = false;
    return answered;
}

IgnoreVanishedWindows::IgnoreVanishedWindows() {
    ++client.ignoringVanished;
}

IgnoreVanishedWindows::~IgnoreVanishedWindows() {
    --client.ignoringVanished;
}

bool geometry(Display* display, Window window, Geometry* geometry) {
    const IgnoreVanishedWindows ignored;
    XWindowAttributes attributes{};
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry->x,
                               &geometry->y, &child)) {
        return false;
    }
    geometry->width = attributes.width;
    geometry->height = attributes.height;
    geometry->viewable = attributes.map_state == IsViewable;
    return true;
}

bool viewable(Display* display, Window window) {
    const IgnoreVanishedWindows ignored;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

Window findByTitle(Display* display, const char* title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    // A child that vanishes after the query fails its check and is passed over; the first match
    // ends the search.
    for (unsigned i = 0; i < count && !found; ++i) {
        if (viewable(display, children[i]) && hasTitle(display, children[i], title)) {
            found = children[i];
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

bool typeChord(Display* display, const std::vector<std::string>& keys) {
    std::vector<KeyCode> codes;
    for (const std::string& key : keys) {
        const KeySym keysym = XStringToKeysym(key.c_str());
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        if (code == 0) {
            return false;
        }
        codes.push_back(code);
    }
    // Every code is known by now, so an unknown key cannot leave earlier ones held down.
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    return true;
}

bool requestClose(Display* display, Window window, long count) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    for (long i = 0; i < count; ++i) {
        // Sent to the window itself with no event mask: X delivers it to the window's owner.
        if (!XSendEvent(display, window, False, NoEventMask, &event)) {
            return false;
        }
    }
    return true;
}

Rgb colourOf(unsigned long pixel, const Visual* visual) {
    return Rgb{channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
               channel(pixel, visual->blue_mask)};
}

} // namespace xclient
