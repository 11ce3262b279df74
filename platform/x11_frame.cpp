// The manager's frame and hints, on the watching connection.
#include "platform/x11_frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstring>
#include <poll.h>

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

enum AtomName {
    NET_SUPPORTING_WM_CHECK,
    NET_SUPPORTED,
    NET_REQUEST_FRAME_EXTENTS,
    NET_FRAME_EXTENTS,
    NET_WM_STATE,
    NET_WM_STATE_FULLSCREEN,
    NET_WM_STATE_MAXIMIZED_VERT,
    NET_WM_STATE_MAXIMIZED_HORZ,
    MOTIF_WM_HINTS,
    ATOM_COUNT
};
constexpr std::array<const char*, ATOM_COUNT> ATOM_NAMES = {"_NET_SUPPORTING_WM_CHECK",
                                                            "_NET_SUPPORTED",
                                                            "_NET_REQUEST_FRAME_EXTENTS",
                                                            "_NET_FRAME_EXTENTS",
                                                            "_NET_WM_STATE",
                                                            "_NET_WM_STATE_FULLSCREEN",
                                                            "_NET_WM_STATE_MAXIMIZED_VERT",
                                                            "_NET_WM_STATE_MAXIMIZED_HORZ",
                                                            "_MOTIF_WM_HINTS"};
std::array<Atom, ATOM_COUNT> atoms{};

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
    const Window root = DefaultRootWindow(display);
    long check = 0, again = 0;
    return readLongs(display, root, atoms[NET_SUPPORTING_WM_CHECK], XA_WINDOW, &check, 1) == 1 &&
           readLongs(display, static_cast<Window>(check), atoms[NET_SUPPORTING_WM_CHECK], XA_WINDOW,
                     &again, 1) == 1 &&
           again == check;
}

bool managerSupports(Display* display, Atom what) {
    constexpr int CHUNK = 64;
    std::array<long, CHUNK> supported{};
    for (long offset = 0;; offset += CHUNK) {
        const int count = readLongs(display, DefaultRootWindow(display), atoms[NET_SUPPORTED],
                                    XA_ATOM, supported.data(), CHUNK, offset);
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
        readLongs(display, window, atoms[NET_WM_STATE], XA_ATOM, states.data(), MOST_STATES);
    for (int i = 0; i < count; ++i) {
        const auto state = static_cast<Atom>(states[i]);
        if (state == atoms[NET_WM_STATE_FULLSCREEN] ||
            state == atoms[NET_WM_STATE_MAXIMIZED_VERT] ||
            state == atoms[NET_WM_STATE_MAXIMIZED_HORZ]) {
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
    XChangeProperty(display, window, atoms[MOTIF_WM_HINTS], atoms[MOTIF_WM_HINTS], 32,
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
// resize, which the manager carries out after everything asked of it before.
struct Awaited {
    Window window;
    Window probe;
};

Bool endsTheWait(Display* /*display*/, XEvent* event, XPointer arg) {
    const auto* awaited = reinterpret_cast<const Awaited*>(arg);
    return (event->type == PropertyNotify && event->xproperty.window == awaited->window &&
            event->xproperty.atom == atoms[NET_FRAME_EXTENTS]) ||
           (event->type == ConfigureNotify && event->xconfigure.window == awaited->probe);
}

// Asks the manager for the window's frame and waits until it has answered, or has shown it will
// not answer at once: a manager takes its requests in order, and it must carry out the resize of
// a window it does not manage (a probe never shown) for the window's owner to see it. So
// whichever comes first says it: the extents (kept queued for followFrame), or the probe's resize
// with no extents before it (a manager that answers later, or never).
bool askForExtents(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = atoms[NET_REQUEST_FRAME_EXTENTS];
    request.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask;
    const Window probe = XCreateWindow(display, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                       CopyFromParent, CWEventMask, &attributes);
    XResizeWindow(display, probe, 2, 2);
    XFlush(display);

    Awaited awaited{window, probe};
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + FRAME_ASKED_MOST_WAIT;
    for (;;) {
        XEvent event;
        if (XCheckIfEvent(display, &event, endsTheWait, reinterpret_cast<XPointer>(&awaited))) {
            answered = event.type == PropertyNotify;
            if (answered) {
                XPutBackEvent(display, &event);
            }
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

// The size hints for the size asked for, then the size itself.
void ask(Display* display, Window window, const WindowPlan& plan, const FrameFit& fit) {
    setSizeHints(display, window, plan, fit.width, fit.height);
    XResizeWindow(display, window, static_cast<unsigned>(fit.width),
                  static_cast<unsigned>(fit.height));
    XFlush(display);
}

// How often the size is asked for again after a manager put the window back to the old one.
constexpr int MOST_ASKED_AGAIN = 3;

// How long a frame must stay as it is before the window fits it: a manager that is replaced
// gives its frame up (extents of nothing, the window back on the root) moments before the new
// one frames it, and fitting that moment would hand the new manager the frameless size.
constexpr std::chrono::milliseconds FRAME_SETTLE{150};

long long nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window gives up the frame's room, so that the two together have the plan's outer size.
// Only the size changes: with the north-west gravity the frame's corner stays where it is, where
// the plan put it or where the user dragged it.
void fit(Display* display, Window window, const WindowPlan& plan, FrameFit* fit) {
    if (!plan.framed || sizeTakenOver(display, window)) {
        return;
    }
    std::array<long, 4> extents{}; // left, right, top, bottom
    if (fit->useExtents &&
        readLongs(display, window, atoms[NET_FRAME_EXTENTS], XA_CARDINAL, extents.data(), 4) != 4) {
        return; // framed, but the manager does not say how: nothing to go by
    }
    const long width = plan.width - extents[0] - extents[1];
    const long height = plan.height - extents[2] - extents[3];
    const int clientWidth = width > 0 ? static_cast<int>(width) : 1;
    const int clientHeight = height > 0 ? static_cast<int>(height) : 1;
    if (clientWidth == fit->width && clientHeight == fit->height) {
        return;
    }
    fit->oldWidth = fit->width;
    fit->oldHeight = fit->height;
    fit->askedAgain = 0;
    fit->width = clientWidth;
    fit->height = clientHeight;
    ask(display, window, plan, *fit);
}

} // namespace

void startFrames(Display* display) {
    XInternAtoms(display, const_cast<char**>(ATOM_NAMES.data()), ATOM_COUNT, False, atoms.data());
}

void describeWindow(Display* display, unsigned long window, const WindowPlan& plan,
                    FrameFit* frameFit) {
    *frameFit = FrameFit{true, plan.width, plan.height, plan.width, plan.height, 0, 0};
    setClass(display, window, plan);
    // The hints go on even with no manager, for one that starts later.
    if (plan.framed) {
        setMotifHints(display, window, plan);
    }
    setSizeHints(display, window, plan, plan.width, plan.height);
    if (plan.framed && managerRuns(display) &&
        managerSupports(display, atoms[NET_REQUEST_FRAME_EXTENTS])) {
        if (askForExtents(display, window)) {
            fit(display, window, plan, frameFit);
        }
    }
    XSync(display, False);
}

void followFrame(Display* display, unsigned long window, const WindowPlan& plan, FrameFit* frameFit,
                 const XEvent& event) {
    switch (event.type) {
    case ReparentNotify:
        if (event.xreparent.window != window) {
            return;
        }
        // Back on the root: the manager has gone and its frame with it, whatever the property
        // it leaves behind says.
        frameFit->useExtents = event.xreparent.parent != DefaultRootWindow(display);
        break;
    case PropertyNotify:
        if (event.xproperty.atom == atoms[NET_FRAME_EXTENTS]) {
            if (event.xproperty.state == PropertyNewValue) {
                frameFit->useExtents = true;
            }
        } else if (event.xproperty.atom != atoms[NET_WM_STATE]) {
            return;
        }
        break;
    case ConfigureNotify: {
        // The old size, after the new one was asked for: the manager applied, or refused the
        // request by, the old hints it read as it took the window on (its word that nothing
        // changed comes as a synthetic event).
        const XConfigureEvent& e = event.xconfigure;
        if (e.window == window && e.width == frameFit->oldWidth &&
            e.height == frameFit->oldHeight &&
            (e.width != frameFit->width || e.height != frameFit->height) &&
            frameFit->askedAgain < MOST_ASKED_AGAIN && !sizeTakenOver(display, window)) {
            ++frameFit->askedAgain;
            ask(display, window, plan, *frameFit);
        }
        return;
    }
    default:
        return;
    }
    frameFit->fitAt = nowMilliseconds() + FRAME_SETTLE.count();
}

void settleFrame(Display* display, unsigned long window, const WindowPlan& plan,
                 FrameFit* frameFit) {
    if (frameFit->fitAt != 0 && nowMilliseconds() >= frameFit->fitAt) {
        frameFit->fitAt = 0;
        fit(display, window, plan, frameFit);
    }
}

} // namespace x11
