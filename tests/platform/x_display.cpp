/*
 * Asks the X server about windows, sends them input and close requests, and provokes refusals, for
 * tests that watch a window from outside. Most of it works on one connection, opened at the first
 * call of shared() and closed when the process exits. The GLX functions instead reach the
 * connection of the calling thread's current context, so they find nothing until a context is
 * current.
 */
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
        xclient::close(display_);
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
    // The window can be destroyed after its geometry was read, and Xlib's default handler would
    // end the process on the BadWindow.
    const xclient::IgnoreVanishedWindows ignored;
    int width = 0, height = 0;
    // Pinned means fixed at the size it has now: a 640x480 window with a fixed size of 800x600
    // does not count.
    facts->sizePinned = xclient::fixedSize(display_, window, &width, &height) &&
                        width == geometry.width && height == geometry.height;
    if (!xclient::title(display_, window, &facts->title)) {
        facts->title.clear();
    }
    XClassHint hint{};
    facts->className.clear();
    // Xlib allocates both strings, so the class is copied before they are freed.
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
    std::vector<std::string> names;
    for (const auto& key : keys) {
        names.push_back(key.first);
    }
    std::vector<KeyCode> codes;
    if (!xclient::keyCodes(display_, names, &codes)) {
        return false;
    }
    // All names are resolved before the first event, so an unknown one sends nothing. A key
    // pressed without a later release stays down on the server.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        XTestFakeKeyEvent(display_, codes[i], keys[i].second ? True : False, CurrentTime);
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

// XSync waits for the server's answer, so the error has reached the handler on return.
void XDisplay::makeRefusedRequestOn(_XDisplay* display) {
    XMapWindow(display, NO_WINDOW);
    XSync(display, False);
}

// Leaves the request in Xlib's output buffer: true means queued, and the refusal arrives during
// some later call on that connection.
bool XDisplay::queueRefusedRequestOnGLConnection() {
    Display* display = glXGetCurrentDisplay();
    if (!display) {
        return false;
    }
    XMapWindow(display, NO_WINDOW);
    return true;
}

// Packs the colour as 0xRRGGBB: 255, 128, 0 gives 0xFF8000. XGetImage refuses a pixel outside the
// window, which gives -1.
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
