// The kit's connections, their errors, the window tree, input through XTest and pixels.
#include "support/x_client.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace xclient {
namespace {

// The first try counts as one of these, so open() sleeps at most 99 times, about two seconds in
// all, before it gives up.
constexpr int OPEN_ATTEMPTS = 100;
constexpr useconds_t OPEN_RETRY_US = 20000;

// onError sets failed and sync clears it, so an error stays pending on its own connection until
// that connection is next synced.
struct Connection {
    Display* display;
    bool failed; // an X error came on it since the last sync
};

// The process's state: the connections the kit opened, and who it is in its messages.
struct Client {
    const char* who = nullptr;
    bool handling = false;          // onError is the process's handler
    XErrorHandler before = nullptr; // for the errors of the process's other connections
    std::vector<Connection> connections;
    // A count and not a flag, so that guards can nest: the end of an inner one leaves the outer
    // one in force.
    int ignoringVanished = 0; // IgnoreVanishedWindows alive
};
Client client;

// Null for a connection the kit did not open. The pointer goes into the vector, so it must not be
// kept across open() or close().
Connection* find(Display* display) {
    const auto found =
        std::find_if(client.connections.begin(), client.connections.end(),
                     [display](const Connection& each) { return each.display == display; });
    return found == client.connections.end() ? nullptr : &*found;
}

// Xlib calls this for every X error of the process, on any connection, from inside whatever call
// read it; it may make no request.
int onError(Display* display, XErrorEvent* event) {
    Connection* connection = find(display);
    if (!connection) {
        return client.before ? client.before(display, event) : 0;
    }
    // Returns before failed is set, so a later sync still succeeds. Only errors read while a guard
    // lives are dropped, and any code but BadWindow still counts.
    if (client.ignoringVanished > 0 && event->error_code == BadWindow) {
        return 0;
    }
    std::array<char, 256> text{};
    XGetErrorText(display, event->error_code, text.data(), static_cast<int>(text.size()));
    std::fprintf(stderr, "%s: X error: %s (request %d)\n", client.who, text.data(),
                 event->request_code);
    connection->failed = true;
    return 0;
}

// The window may vanish after the caller listed it; that then counts as no match.
bool hasTitle(Display* display, Window window, const char* wanted) {
    const IgnoreVanishedWindows ignored;
    std::string name;
    return title(display, window, &name) && name == wanted;
}

// One 8-bit channel of a pixel, by the channel's mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    // Ends because the mask has a bit set. With mask 0xF800 the shift is 11 and the maximum 31, so
    // pixel 0x8000 gives 16 * 255 / 31 = 131.
    int shift = 0;
    while (!((mask >> shift) & 1u)) {
        ++shift;
    }
    const unsigned long maximum = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255u / maximum);
}

} // namespace

Display* open(const char* who) {
    Display* display = XOpenDisplay(nullptr);
    // Without DISPLAY no wait could help, so the first failure is final.
    for (int attempt = 1; !display && attempt < OPEN_ATTEMPTS && std::getenv("DISPLAY");
         ++attempt) {
        usleep(OPEN_RETRY_US);
        display = XOpenDisplay(nullptr);
    }
    if (!display) {
        return nullptr;
    }
    // The pointer is kept, not the text, so it must outlive the connections; the latest caller's
    // name stands in the messages of all of them.
    client.who = who;
    client.connections.push_back(Connection{display, false});
    // Once: a second handler set over the first would have itself as the one before.
    if (!client.handling) {
        client.before = XSetErrorHandler(onError);
        client.handling = true;
    }
    return display;
}

void close(Display* display) {
    // The handler stays installed even when the last connection goes, so a later open() finds
    // handling set and does not install it again.
    client.connections.erase(
        std::remove_if(client.connections.begin(), client.connections.end(),
                       [display](const Connection& each) { return each.display == display; }),
        client.connections.end());
    XCloseDisplay(display);
}

bool sync(Display* display) {
    XSync(display, False);
    Connection* connection = find(display);
    // Read before it is cleared, so each failure is told once. A connection the kit does not know
    // counts as answered.
    const bool answered = !connection || !connection->failed;
    if (connection) {
        connection->failed = false;
    }
    return answered;
}

IgnoreVanishedWindows::IgnoreVanishedWindows() {
    ++client.ignoringVanished;
}

IgnoreVanishedWindows::~IgnoreVanishedWindows() {
    --client.ignoringVanished;
}

bool tree(Display* display, Window window, Tree* tree) {
    const IgnoreVanishedWindows ignored;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &tree->root, &tree->parent, &children, &count)) {
        return false;
    }
    // Copied, since Xlib's list is freed here; it is null when the window has no children.
    tree->children.assign(children, children + count);
    if (children) {
        XFree(children);
    }
    return true;
}

Window topLevel(Display* display, Window window) {
    Window current = window;
    // Climbs until the parent is the root: a client inside a frame yields the frame. The root has
    // parent 0 and yields itself, and if a window vanishes on the way, the last one reached is
    // returned.
    for (Tree place{};
         tree(display, current, &place) && place.parent != place.root && place.parent != 0;) {
        current = place.parent;
    }
    return current;
}

bool geometry(Display* display, Window window, Geometry* geometry) {
    const IgnoreVanishedWindows ignored;
    XWindowAttributes attributes{};
    Window child = 0;
    // The attributes' own position is relative to the parent, so the window's origin is translated
    // to the root instead.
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
    Tree top{};
    if (!tree(display, DefaultRootWindow(display), &top)) {
        return 0;
    }
    // Goes from the bottom of the stack up, so of several matches the lowest wins. Only direct
    // children of the root are looked at, not windows inside them.
    for (const Window window : top.children) {
        if (viewable(display, window) && hasTitle(display, window, title)) {
            return window;
        }
    }
    return 0;
}

bool keyCodes(Display* display, const std::vector<std::string>& keys, std::vector<KeyCode>* codes) {
    codes->clear();
    for (const std::string& key : keys) {
        const KeySym keysym = XStringToKeysym(key.c_str());
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        if (code == 0) {
            return false;
        }
        codes->push_back(code);
    }
    return true;
}

bool typeChord(Display* display, const std::vector<std::string>& keys) {
    std::vector<KeyCode> codes;
    // Every key is looked up before the first is pressed, so an unknown one cannot leave others
    // held down.
    if (!keyCodes(display, keys, &codes)) {
        return false;
    }
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    // For Shift_L and a, the a goes up first, while Shift is still held.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    return true;
}

Rgb colourOf(unsigned long pixel, const Visual* visual) {
    return Rgb{channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
               channel(pixel, visual->blue_mask)};
}

} // namespace xclient
