// The window manager's side of the frame: hints, the request for extents, and the frame
// machine's looks and requests, on the backend's connection.
#include "platform/x11_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <array>
#include <chrono>
#include <cstring>
#include <poll.h>

#include "platform/x11_connection.h"
#include "platform/x11_errors.h"
#include "platform/x11_visual.h"

namespace x11 {
namespace {

// How long a manager that offers to tell its frame beforehand may take before the window is
// shown, at the most: it is waited for only until it has shown whether it answers (below), which
// takes a millisecond or two; this bound is for one that is stuck. A late answer is still taken,
// while frames are drawn.
constexpr std::chrono::milliseconds FRAME_ASKED_MOST_WAIT{500};

// Motif's window-manager hints, which managers read for the functions and decorations a window
// offers; minimise and maximise are left out.
constexpr long MWM_HINTS_FUNCTIONS = 1L << 0;
constexpr long MWM_HINTS_DECORATIONS = 1L << 1;
constexpr long MWM_FUNC_RESIZE = 1L << 1;
constexpr long MWM_FUNC_MOVE = 1L << 2;
constexpr long MWM_FUNC_CLOSE = 1L << 5;
constexpr long MWM_DECOR_BORDER = 1L << 1;
constexpr long MWM_DECOR_RESIZEH = 1L << 2;
constexpr long MWM_DECOR_TITLE = 1L << 3;
constexpr long MWM_DECOR_MENU = 1L << 4;
constexpr int MWM_HINTS_LONGS = 5;

// The instance part of WM_CLASS: the program's name.
constexpr const char* INSTANCE_NAME = "pelmora";

// Up to capacity 32-bit items of a property of the given type, from item offset on (X hands
// them over as longs); how many there were. The one reader of window properties.
int readLongs(Display* display, unsigned long window, unsigned long property, unsigned long type,
              long* items, int capacity, long offset = 0) {
    Atom actualType = 0;
    int format = 0;
    unsigned long read = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, capacity, False, type, &actualType,
                           &format, &read, &left, &data) != Success) {
        return 0;
    }
    const int got = actualType == type && format == 32 ? static_cast<int>(read) : 0;
    if (got > 0) {
        std::memcpy(items, data, static_cast<std::size_t>(got) * sizeof(long));
    }
    if (data) {
        XFree(data);
    }
    return got;
}

// Whether a window manager runs (its check window names itself).
bool managerRuns(Display* display) {
    // A manager that died leaves the root's property behind; its check window then is gone.
    long check = 0, again = 0;
    const OthersMayBeGone checkWindowMayBeGone;
    return readLongs(display, root(), atom(NET_SUPPORTING_WM_CHECK), XA_WINDOW, &check, 1) == 1 &&
           readLongs(display, static_cast<Window>(check), atom(NET_SUPPORTING_WM_CHECK), XA_WINDOW,
                     &again, 1) == 1 &&
           again == check;
}

bool managerSupports(Display* display, Atom what) {
    constexpr int CHUNK = 64;
    std::array<long, CHUNK> supported{};
    for (long offset = 0;; offset += CHUNK) {
        const int count = readLongs(display, root(), atom(NET_SUPPORTED), XA_ATOM, supported.data(),
                                    CHUNK, offset);
        for (int i = 0; i < count; ++i) {
            if (static_cast<Atom>(supported[i]) == what) {
                return true;
            }
        }
        if (count < CHUNK) {
            return false;
        }
    }
}

// The manager made the window full screen or maximised: a size not to be fought.
bool sizeTakenOver(Display* display, Window window) {
    constexpr int MOST_STATES = 16;
    std::array<long, MOST_STATES> states{};
    const int count =
        readLongs(display, window, atom(NET_WM_STATE), XA_ATOM, states.data(), MOST_STATES);
    for (int i = 0; i < count; ++i) {
        const auto state = static_cast<Atom>(states[i]);
        if (state == atom(NET_WM_STATE_FULLSCREEN) || state == atom(NET_WM_STATE_MAXIMIZED_VERT) ||
            state == atom(NET_WM_STATE_MAXIMIZED_HORZ)) {
            return true;
        }
    }
    return false;
}

// The size hints, where the manager looks for the place asked for (the frame's top-left corner,
// by the north-west gravity) and, unless it may be resized, the one size the window can have.
void setSizeHints(Display* display, Window window, const WindowPlan& plan, int width, int height) {
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PWinGravity;
    hints.x = plan.x;
    hints.y = plan.y;
    hints.win_gravity = NorthWestGravity;
    if (!plan.resizable) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
    }
    XSetWMNormalHints(display, window, &hints);
}

// What the window offers: moved and closed, resized only if the plan says so; a title with the
// window menu and a border.
void setMotifHints(Display* display, Window window, const WindowPlan& plan) {
    std::array<long, MWM_HINTS_LONGS> hints{};
    hints[0] = MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS;
    hints[1] = MWM_FUNC_MOVE | MWM_FUNC_CLOSE | (plan.resizable ? MWM_FUNC_RESIZE : 0);
    hints[2] = MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU |
               (plan.resizable ? MWM_DECOR_RESIZEH : 0);
    XChangeProperty(display, window, atom(MOTIF_WM_HINTS), atom(MOTIF_WM_HINTS), 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(hints.data()),
                    MWM_HINTS_LONGS);
}

void setClass(Display* display, Window window, const WindowPlan& plan) {
    XClassHint hint{};
    std::array<char, 64> instance{};
    std::array<char, 64> className{};
    std::strncpy(instance.data(), INSTANCE_NAME, instance.size() - 1);
    std::strncpy(className.data(), plan.className ? plan.className : INSTANCE_NAME,
                 className.size() - 1);
    hint.res_name = instance.data();
    hint.res_class = className.data();
    XSetClassHint(display, window, &hint);
}

// What ends the wait for the manager's answer: the window's frame extents, or the probe's
// resize, which the manager carries out after everything asked of it before. Extents written
// before the request (as the window was made) are none of the answer: the window's events since
// it was made are all in the one queue.
struct Awaited {
    Window window;
    Window probe;
    unsigned long asked; // the serial of the request
};

Bool endsTheWait(Display* /*display*/, XEvent* event, XPointer arg) {
    const auto* awaited = reinterpret_cast<const Awaited*>(arg);
    return (event->type == PropertyNotify && event->xproperty.window == awaited->window &&
            event->xproperty.atom == atom(NET_FRAME_EXTENTS) &&
            event->xproperty.state == PropertyNewValue &&
            event->xproperty.serial >= awaited->asked) ||
           (event->type == ConfigureNotify && event->xconfigure.window == awaited->probe);
}

// Asks the manager for the window's frame and waits until it has answered, or has shown it will
// not answer at once: a manager takes its requests in order, and it must carry out the resize of
// a window it does not manage (a probe never shown) for the window's owner to see it. So
// whichever comes first says it: the extents, or the probe's resize with no extents before it (a
// manager that answers later, or never).
bool askForExtents(Display* display, Window window) {
    const Window rootWindow = root();
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = atom(NET_REQUEST_FRAME_EXTENTS);
    request.xclient.format = 32;
    const unsigned long asked = NextRequest(display);
    XSendEvent(display, rootWindow, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask;
    const Window probe = XCreateWindow(display, rootWindow, -10, -10, 1, 1, 0, CopyFromParent,
                                       InputOnly, CopyFromParent, CWEventMask, &attributes);
    XResizeWindow(display, probe, 2, 2);
    XFlush(display);

    Awaited awaited{window, probe, asked};
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + FRAME_ASKED_MOST_WAIT;
    for (;;) {
        XEvent event;
        if (XCheckIfEvent(display, &event, endsTheWait, reinterpret_cast<XPointer>(&awaited))) {
            answered = event.type == PropertyNotify;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // Either comes on this connection and wakes us.
        pollfd wake{ConnectionNumber(display), POLLIN, 0};
        poll(&wake, 1, static_cast<int>(left.count()) + 1);
    }
    XDestroyWindow(display, probe);
    return answered;
}

// The window's ancestor that is a child of the root: the manager's frame window, or the window
// itself; 0 if the window is gone. The manager's windows between may go while we look.
Window topLevelOf(Display* display, Window window) {
    const OthersMayBeGone framesMayBeGone;
    Window current = window;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) {
            return current == window ? 0 : current;
        }
        if (children) {
            XFree(children);
        }
        if (parent == root || parent == 0) {
            return current;
        }
        current = parent;
    }
}

long long nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the server shows of the window and its manager now. The manager's windows may go while
// they are looked at.
FrameLook look(Display* display, Window window) {
    FrameLook seen{};
    seen.sizeTakenOver = sizeTakenOver(display, window);
    XWindowAttributes own{};
    seen.windowThere = XGetWindowAttributes(display, window, &own) != 0;
    seen.x = own.x;
    seen.y = own.y;
    seen.width = own.width;
    seen.height = own.height;
    seen.border = own.border_width;
    seen.topLevel = topLevelOf(display, window);
    if (seen.topLevel != 0 && seen.topLevel != window) {
        const OthersMayBeGone frameMayBeGone;
        XWindowAttributes outer{};
        seen.frameThere = XGetWindowAttributes(display, seen.topLevel, &outer) != 0;
        seen.frameX = outer.x;
        seen.frameY = outer.y;
        seen.frameWidth = outer.width + 2 * outer.border_width;
        seen.frameHeight = outer.height + 2 * outer.border_width;
        seen.frameHasAlpha = seen.frameThere && alphaMask(outer.visual, outer.depth) != 0;
    }
    Window child = 0;
    seen.cornerKnown =
        seen.windowThere &&
        XTranslateCoordinates(display, window, root(), 0, 0, &seen.clientX, &seen.clientY, &child);
    seen.publishes = managerRuns(display) && managerSupports(display, atom(NET_FRAME_EXTENTS));
    seen.extentsThere = readLongs(display, window, atom(NET_FRAME_EXTENTS), XA_CARDINAL,
                                  seen.extents.data(), 4) == 4;
    return seen;
}

// Makes what the machine decided on: the frame window watched, the size hints for the size asked
// for, then the size itself, at the corner the frame had too for a window its manager gave up.
void carryOut(Display* display, Window window, const WindowPlan& plan, FrameFit* fit,
              const FrameAsk& ask) {
    if (ask.follow != 0) {
        const OthersMayBeGone frameMayBeGone;
        XSelectInput(display, ask.follow, StructureNotifyMask);
    }
    if (!ask.resize) {
        return;
    }
    setSizeHints(display, window, plan, ask.width, ask.height);
    frameAsked(fit, NextRequest(display));
    if (ask.move) {
        XMoveResizeWindow(display, window, ask.x, ask.y, static_cast<unsigned>(ask.width),
                          static_cast<unsigned>(ask.height));
    } else {
        XResizeWindow(display, window, static_cast<unsigned>(ask.width),
                      static_cast<unsigned>(ask.height));
    }
    XFlush(display);
}

// A step that asked for a look gets it, and what it then decides on is made.
void lookIfAsked(bool asked, Display* display, Window window, const WindowPlan& plan,
                 FrameFit* fit) {
    if (asked) {
        const FrameLook seen = look(display, window);
        carryOut(display, window, plan, fit,
                 frameLooked(fit, plan, window, seen, nowMilliseconds()));
    }
}

} // namespace

void describeWindow(Display* display, Window window, const WindowPlan& plan, FrameFit* fit) {
    setClass(display, window, plan);
    // The hints go on even with no manager, for one that starts later.
    if (plan.framed) {
        setMotifHints(display, window, plan);
    }
    setSizeHints(display, window, plan, plan.width, plan.height);
    const bool runs = plan.framed && managerRuns(display);
    const bool answered = runs && managerSupports(display, atom(NET_REQUEST_FRAME_EXTENTS)) &&
                          askForExtents(display, window);
    // Read once the wait is over: a manager that writes them as the window is made (compiz) may
    // do so while the window asks, and not again as they have not changed.
    std::array<long, 4> extents{};
    const bool extentsOnWindow =
        runs && managerSupports(display, atom(NET_FRAME_EXTENTS)) &&
        readLongs(display, window, atom(NET_FRAME_EXTENTS), XA_CARDINAL, extents.data(), 4) == 4;
    lookIfAsked(frameBegins(fit, plan, runs, extentsOnWindow, answered), display, window, plan,
                fit);
    XSync(display, False);
}

void followFrame(Display* display, Window window, const WindowPlan& plan, FrameFit* fit,
                 const XEvent& event) {
    const long long now = nowMilliseconds();
    bool asked = false;
    if (event.xany.window != window) {
        // An event of the frame window itself: where it is, and its size.
        const XConfigureEvent& e = event.xconfigure;
        if (event.type == ConfigureNotify && e.window == fit->frame) {
            asked = frameWindowConfigured(fit, e.x, e.y, e.width + 2 * e.border_width,
                                          e.height + 2 * e.border_width, now);
        }
    } else if (event.type == ReparentNotify && event.xreparent.window == window) {
        asked = frameReparented(fit, event.xreparent.parent, event.xreparent.parent == root(), now);
    } else if (event.type == PropertyNotify && event.xproperty.atom == atom(NET_FRAME_EXTENTS)) {
        // Extents taken away are none to read; the frame window says the rest.
        asked = event.xproperty.state == PropertyNewValue && frameExtentsWritten(fit, now);
    } else if (event.type == PropertyNotify && event.xproperty.atom == atom(NET_WM_STATE)) {
        asked = frameStateChanged(fit, now);
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window) {
        const XConfigureEvent& e = event.xconfigure;
        asked = frameConfigured(fit, e.width, e.height, e.border_width, e.send_event != 0, e.serial,
                                now);
    }
    lookIfAsked(asked, display, window, plan, fit);
}

void settleFrame(Display* display, Window window, const WindowPlan& plan, FrameFit* fit) {
    lookIfAsked(frameTick(fit, nowMilliseconds()), display, window, plan, fit);
}

} // namespace x11
