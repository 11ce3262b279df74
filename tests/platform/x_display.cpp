#include "x_display.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/x_client.h"

XDisplay::XDisplay() : display_(xclient::open("platform test")) {}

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
    return xclient::findByTitle(display_, title.c_str());
}

bool XDisplay::facts(WindowId window, Facts* facts) const {
    xclient::Geometry geometry{};
    if (!xclient::geometry(display_, window, &geometry)) {
        return false;
    }
    facts->x = geometry.x;
    facts->y = geometry.y;
    facts->width = geometry.width;
    facts->height = geometry.height;
    facts->viewable = geometry.viewable;
    const xclient::IgnoreVanishedWindows ignored;
    XSizeHints hints{};
    long supplied = 0;
    facts->sizePinned = XGetWMNormalHints(display_, window, &hints, &supplied) &&
                        (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                        hints.min_width == geometry.width && hints.max_width == geometry.width &&
                        hints.min_height == geometry.height && hints.max_height == geometry.height;
    char* name = nullptr;
    facts->title = XFetchName(display_, window, &name) && name ? name : "";
    if (name) {
        XFree(name);
    }
    XClassHint hint{};
    facts->className.clear();
    if (XGetClassHint(display_, window, &hint)) {
        facts->className = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return true;
}

void XDisplay::focus(WindowId window) const {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    xclient::sync(display_);
}

bool XDisplay::typeChord(const std::vector<std::string>& keys) const {
    return xclient::typeChord(display_, keys) && xclient::sync(display_);
}

bool XDisplay::sendKeys(const std::vector<std::pair<std::string, bool>>& keys) const {
    std::vector<std::pair<KeyCode, bool>> codes;
    for (const auto& [name, down] : keys) {
        const KeySym keysym = XStringToKeysym(name.c_str());
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
        if (code == 0) {
            return false;
        }
        codes.emplace_back(code, down);
    }
    for (const auto& [code, down] : codes) {
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    }
    return xclient::sync(display_);
}

bool XDisplay::requestClose(WindowId window) const {
    return xclient::requestClose(display_, window) && xclient::sync(display_);
}

bool XDisplay::requestCloseAlone(WindowId window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    const bool sent = xclient::requestClose(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

namespace {
constexpr Window NO_WINDOW = 0x1FFFFFFF; // beyond every client's id range
}

void XDisplay::makeRefusedRequest() const {
    makeRefusedRequestOn(display_);
}

void XDisplay::makeRefusedRequestOn(_XDisplay* display) {
    XMapWindow(display, NO_WINDOW);
    XSync(display, False);
}

bool XDisplay::queueRefusedRequestOnGLConnection() {
    Display* display = glXGetCurrentDisplay();
    if (!display) {
        return false;
    }
    XMapWindow(display, NO_WINDOW);
    return true;
}

long XDisplay::pixelAt(WindowId window, int x, int y) const {
    XWindowAttributes attributes{};
    XImage* image = XGetWindowAttributes(display_, window, &attributes)
                        ? XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap)
                        : nullptr;
    if (!image) {
        xclient::sync(display_); // the error is the answer, and done with
        return -1;
    }
    const xclient::Rgb colour = xclient::colourOf(XGetPixel(image, 0, 0), attributes.visual);
    XDestroyImage(image);
    return static_cast<long>(colour.r << 16 | colour.g << 8 | colour.b);
}

bool XDisplay::hasCurrentGLContext() {
    return glXGetCurrentContext() != nullptr;
}

_XDisplay* XDisplay::glConnection() {
    return glXGetCurrentDisplay();
}
