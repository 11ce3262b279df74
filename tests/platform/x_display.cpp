#include "x_display.h"

#include <cstdlib>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

namespace {
constexpr int OPEN_ATTEMPTS = 100;
constexpr useconds_t OPEN_RETRY_US = 20000;

XErrorHandler previousErrorHandler = nullptr;

// Other tests' windows come and go while this one walks the window tree; one that is gone by the
// time it is asked about is no error here. Any other error goes to the handler before ours.
int ignoreVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) {
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}
} // namespace

XDisplay::XDisplay() : display_(XOpenDisplay(nullptr)) {
    // An X server without -noreset resets when its last client leaves, as between two test
    // processes, and turns connections away until it is back.
    for (int attempt = 1; !display_ && attempt < OPEN_ATTEMPTS && std::getenv("DISPLAY");
         ++attempt) {
        usleep(OPEN_RETRY_US);
        display_ = XOpenDisplay(nullptr);
    }
    previousErrorHandler = XSetErrorHandler(ignoreVanishedWindows);
}

XDisplay& XDisplay::shared() {
    static XDisplay display;
    return display;
}

XDisplay::~XDisplay() {
    if (display_) {
        XCloseDisplay(display_);
    }
}

XDisplay::WindowId XDisplay::findByTitle(const std::string& title) const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, children[i], &name) && name) {
            if (title == name) {
                found = children[i];
            }
            XFree(name);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

bool XDisplay::facts(WindowId window, Facts* facts) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) {
        return false;
    }
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &facts->x, &facts->y,
                          &child);
    facts->width = attributes.width;
    facts->height = attributes.height;
    facts->viewable = attributes.map_state == IsViewable;
    XSizeHints hints{};
    long supplied = 0;
    facts->sizePinned =
        XGetWMNormalHints(display_, window, &hints, &supplied) && (hints.flags & PMinSize) &&
        (hints.flags & PMaxSize) && hints.min_width == attributes.width &&
        hints.max_width == attributes.width && hints.min_height == attributes.height &&
        hints.max_height == attributes.height;
    return true;
}

void XDisplay::focus(WindowId window) const {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

bool XDisplay::typeChord(const std::vector<std::string>& keys) const {
    std::vector<KeyCode> codes;
    for (const std::string& key : keys) {
        const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key.c_str()));
        if (code == 0) {
            return false;
        }
        codes.push_back(code);
    }
    for (KeyCode code : codes) {
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    }
    XSync(display_, False);
    return true;
}

void XDisplay::requestClose(WindowId window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

long XDisplay::pixelAt(WindowId window, int x, int y) const {
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return -1;
    }
    // A 24-bit TrueColor screen, as scripts/test starts Xvfb with.
    const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

bool XDisplay::hasCurrentGLContext() {
    return glXGetCurrentContext() != nullptr;
}
