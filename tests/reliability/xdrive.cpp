// Drives a window of the real program through the X server the way a user or a window manager
// would: real input through the XTest extension, close requests as WM_DELETE_WINDOW messages.
//   xdrive wait  TITLE SECONDS                     until a viewable window TITLE exists
//   xdrive key   TITLE KEYSYM                      one press and release (e.g. Escape)
//   xdrive storm TITLE PRESSES                     PRESSES key presses, each with its release
//                                                  and a pointer motion, sent back to back
//   xdrive close TITLE COUNT                       COUNT close requests in a row
// Exits 0 when done, 1 with a message on standard error when it cannot.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int WAIT_STEP_MS = 20;

// Keys a user might hit at random; no modifier (Alt+F4 would close the window) and no Escape.
constexpr std::array<const char*, 24> STORM_KEYS = {
    "a", "s",     "d",    "f",      "j",   "k",  "l",    "q",     "w",  "z",  "x",  "c",
    "1", "space", "Left", "Return", "Tab", "Up", "Down", "Right", "F1", "F2", "F5", "BackSpace"};

int fail(const char* what) {
    std::fprintf(stderr, "xdrive: %s\n", what);
    return 1;
}

bool hasTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) {
        return false;
    }
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// A viewable top-level window with that title; 0 if there is none.
Window findWindow(Display* display, const char* title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && hasTitle(display, children[i], title)) {
            found = children[i];
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// The window's client area in root coordinates.
bool clientArea(Display* display, Window window, int* x, int* y, int* width, int* height) {
    XWindowAttributes attributes;
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child)) {
        return false;
    }
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

bool press(Display* display, const char* keysymName) {
    const KeySym keysym = XStringToKeysym(keysymName);
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0) {
        return false;
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    return true;
}

// The pointer into the window, as a user would put it there before typing.
bool pointInto(Display* display, Window window) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!clientArea(display, window, &x, &y, &width, &height)) {
        return false;
    }
    XTestFakeMotionEvent(display, -1, x + width / 2, y + height / 2, CurrentTime);
    XSync(display, False);
    return true;
}

int waitFor(Display* display, const char* title, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (const Window window = findWindow(display, title)) {
            std::printf("0x%lx\n", window);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
    }
    return fail("no such window appeared in time");
}

int key(Display* display, Window window, const char* keysymName) {
    if (!pointInto(display, window) || !press(display, keysymName)) {
        return fail("cannot press that key");
    }
    XSync(display, False);
    return 0;
}

int storm(Display* display, Window window, long presses) {
    int x = 0, y = 0, width = 0, height = 0;
    if (presses < 1 || !clientArea(display, window, &x, &y, &width, &height) ||
        !pointInto(display, window)) {
        return fail("cannot storm that window");
    }
    for (long sent = 0; sent < presses; ++sent) {
        if (!press(display, STORM_KEYS[static_cast<size_t>(sent) % STORM_KEYS.size()])) {
            return fail("a storm key has no key code on this server");
        }
        // A different point each time, so that every motion is a real one; all inside.
        const int px = x + 1 + static_cast<int>(sent * 7 % (width - 2));
        const int py = y + 1 + static_cast<int>(sent * 13 % (height - 2));
        XTestFakeMotionEvent(display, -1, px, py, CurrentTime);
    }
    XSync(display, False);
    return 0;
}

int closeRequests(Display* display, Window window, long count) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (long i = 0; i < count; ++i) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        if (!XSendEvent(display, window, False, NoEventMask, &event)) {
            return fail("cannot send the close request");
        }
    }
    XSync(display, False);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: xdrive wait|key|storm|close TITLE ...");
    }
    const std::string command = argv[1];
    const char* title = argv[2];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return fail("cannot open the display");
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool haveXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    int result = 1;
    if ((command == "key" || command == "storm") && !haveXTest) {
        result = fail("the X server has no XTest extension");
    } else if (command == "wait" && argc == 4) {
        result = waitFor(display, title, std::atof(argv[3]));
    } else if (const Window window = findWindow(display, title); !window) {
        result = fail("no such window");
    } else if (command == "key" && argc == 4) {
        result = key(display, window, argv[3]);
    } else if (command == "storm" && argc == 4) {
        result = storm(display, window, std::atol(argv[3]));
    } else if (command == "close" && argc == 4) {
        result = closeRequests(display, window, std::atol(argv[3]));
    } else {
        result = fail("unknown command or wrong arguments");
    }
    XCloseDisplay(display);
    return result;
}
