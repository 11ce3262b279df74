// A stand-in window manager (one of the tests' own, in place of a real one) that offers to tell a
// window's frame before the window is shown and never does, as a manager that is stuck or busy: it
// takes the redirection of the root's children, names itself through _NET_SUPPORTING_WM_CHECK,
// lists _NET_REQUEST_FRAME_EXTENTS in _NET_SUPPORTED, and then maps the windows that ask to be
// mapped (without that nothing could ever be seen) and answers nothing else: no extents, no frame,
// no configure request carried out.
//
//   mute_manager SECONDS
//
// It prints "ready" once it is the manager, then one line for each request as it reads it, with
// the steady clock's milliseconds:
//   frame-extents-asked WINDOW MS   a _NET_REQUEST_FRAME_EXTENTS message about WINDOW
//   map-asked WINDOW MS             WINDOW asked to be mapped (and is, at once)
// Ends after SECONDS; exits 1 with a message if it cannot become the manager.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>

#include "support/x_client.h"

namespace {

long long nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int fail(const char* what) {
    std::fprintf(stderr, "mute_manager: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const double seconds = argc == 2 ? std::strtod(argv[1], &end) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0' || seconds <= 0) {
        return fail("usage: mute_manager SECONDS");
    }
    Display* display = xclient::open("mute_manager");
    if (!display) {
        return fail("cannot open the display");
    }
    const Window root = DefaultRootWindow(display);
    // Only one client may take the redirection: the server refuses a second manager.
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    if (!xclient::sync(display)) {
        return fail("another window manager runs");
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom requestExtents = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    Window self = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    XChangeProperty(display, self, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&self), 1);
    XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&self), 1);
    std::array<Atom, 2> offered = {check, requestExtents};
    XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(offered.data()),
                    static_cast<int>(offered.size()));
    if (!xclient::sync(display)) {
        return fail("cannot name itself the manager");
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // The windows it is asked to map may be gone by the time it does.
    const xclient::IgnoreVanishedWindows ignored;
    const long long stopAt = nowMilliseconds() + static_cast<long long>(seconds * 1000);
    for (long long now = nowMilliseconds(); now < stopAt; now = nowMilliseconds()) {
        if (XPending(display) == 0) {
            pollfd wake{ConnectionNumber(display), POLLIN, 0};
            poll(&wake, 1, static_cast<int>(stopAt - now));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == requestExtents) {
            std::printf("frame-extents-asked 0x%lx %lld\n", event.xclient.window,
                        nowMilliseconds());
        } else if (event.type == MapRequest) {
            std::printf("map-asked 0x%lx %lld\n", event.xmaprequest.window, nowMilliseconds());
            XMapWindow(display, event.xmaprequest.window);
            XFlush(display);
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
