// The manager's frame and hints.
//
// The window follows its manager for its whole life, from the message poll, never waiting.
//
// Where the frame comes from. The manager's _NET_FRAME_EXTENTS count only where the manager that
// runs lists them in _NET_SUPPORTED and wrote them for this window (as it was made, too, before
// it was watched; or answered the request with them) since the window last left a frame: extents
// a manager leaves behind when it ends or is replaced count for nothing, nor do extents some
// other client writes. Elsewhere the frame is what the server shows: the frame window the manager
// reparented the window into (its ancestor under the root), or the window's own X border where
// there is none. A frame window with an alpha channel tells nothing (a compositor blends it, and
// it may hold a shadow), nor does one that does not hold the window yet (KWin's starts at 1 x 1).
//
// When it is fitted. The first frame the window is in (also that of a manager started after the
// window is shown) is fitted at once, and so is all the manager says of it while it makes it, for
// FRAME_SETTLE (awesome writes extents of nothing first and its own a moment later; mutter sizes
// its frame window after it reparents the window into it): until the extents of a manager that
// publishes them come, its frame window tells the frame for now. Once the window has left a
// frame, a frame that changes (a manager replaced, a new theme) is fitted only once it has stayed
// so for FRAME_SETTLE: a manager being replaced gives its frame up moments before the new one
// frames the window, and fitting that moment would hand the new manager the frameless size, which
// a manager may keep.
//
// What changes. Only the size, so the frame's corner stays where it is, where the user dragged it
// too; when the manager ends with none after it, the window itself goes to the corner its frame
// had, at the whole size, and a manager that takes the window on from one that left it where its
// client area was (within the settle, before it could go to the corner) is asked to put its frame
// at that corner. A manager that puts the window back to the size it had before, by the old size
// hints it read as it took the window on, is asked again, MOST_ASKED_AGAIN times at the most (a
// ConfigureNotify from before the request is no answer to it). A size the manager gives for full
// screen or maximised is not fought.
//
// Before the window is first shown, it fits the extents its manager wrote on it as it was made,
// and a manager that offers to tell its frame (_NET_REQUEST_FRAME_EXTENTS) is asked, and waited
// for only until it has shown whether it answers: it carries out a probe window's resize after the
// request. Elsewhere the window asks for its size within a frame of being framed, and the manager
// carries it out in its own time.
#include "platform/x11_frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <chrono>
#include <cstring>
#include <poll.h>

#include "platform/x11_connection.h"
#include "platform/x11_errors.h"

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

// The size hints for the size asked for, then the size itself; at the corner the frame had too,
// for a window its manager gave up.
void ask(Display* display, Window window, const WindowPlan& plan, FrameFit* fit, bool toCorner) {
    setSizeHints(display, window, plan, fit->width, fit->height);
    fit->askedAt = NextRequest(display);
    if (toCorner) {
        XMoveResizeWindow(display, window, fit->cornerX, fit->cornerY,
                          static_cast<unsigned>(fit->width), static_cast<unsigned>(fit->height));
    } else {
        XResizeWindow(display, window, static_cast<unsigned>(fit->width),
                      static_cast<unsigned>(fit->height));
    }
    XFlush(display);
}

// How often the size is asked for again after a manager put the window back to the old one.
constexpr int MOST_ASKED_AGAIN = 3;

// How long a frame that changes must stay as it is before the window fits it: a manager that is
// replaced gives its frame up (extents of nothing, the window back on the root) moments before
// the new one frames it, and fitting that moment would hand the new manager the frameless size.
constexpr std::chrono::milliseconds FRAME_SETTLE{150};

long long nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

// Whether a visual has bits besides its colours: an alpha channel, blended by a compositor.
bool hasAlpha(const XWindowAttributes& attributes) {
    const Visual* visual = attributes.visual;
    const unsigned long colours = visual->red_mask | visual->green_mask | visual->blue_mask;
    return attributes.depth > __builtin_popcountl(colours);
}

// The room the frame takes on each side of the window.
struct Frame {
    long left, right, top, bottom;
};

// The window is back on the root, its frame gone with the manager, whatever extents it left
// behind: the window keeps the frame's corner.
void leftFrame(FrameFit* fit) {
    if (fit->frame != 0) {
        fit->formerFrame = fit->frame;
        fit->toCorner = true;
        fit->cornerX = fit->frameX + fit->insetX;
        fit->cornerY = fit->frameY + fit->insetY;
    }
    fit->frame = 0;
    fit->extentsCurrent = false;
}

// Follows the window's frame window as the server shows it: which it is now, watched for its
// moves, and its place and size, with its attributes into outer where given. False if there is a
// frame window and it is going.
bool followFrameWindow(Display* display, Window window, FrameFit* fit,
                       XWindowAttributes* outer = nullptr) {
    const Window top = topLevelOf(display, window);
    if (top == window && fit->frame != 0) {
        leftFrame(fit); // seen on the root before the news of it comes, as a fit may see it
    }
    const Window frame = top == window ? 0 : top;
    const OthersMayBeGone frameMayBeGone;
    if (frame != fit->frame && frame != 0) {
        XSelectInput(display, frame, StructureNotifyMask);
    }
    if (frame != fit->frame && fit->frame != 0) {
        fit->formerFrame = fit->frame;
    }
    fit->frame = frame;
    XWindowAttributes attributes{};
    if (frame == 0) {
        return true;
    }
    if (!XGetWindowAttributes(display, frame, &attributes)) {
        return false;
    }
    fit->frameX = attributes.x;
    fit->frameY = attributes.y;
    fit->frameWidth = attributes.width + 2 * attributes.border_width;
    fit->frameHeight = attributes.height + 2 * attributes.border_width;
    if (outer) {
        *outer = attributes;
    }
    return true;
}

// How far what the server shows tells the frame.
enum class Told {
    NOTHING, // the window or its frame window is going
    FOR_NOW, // by the frame window, while the extents of a manager that publishes them are to come
    ALL,
};

// The frame around the window now, and where its corner is seen. The manager's extents where it
// wrote them for this window; else the frame window around it, unless it has an alpha channel (a
// compositor's, which may hold a shadow and is not the frame seen: the window then keeps the whole
// size); else the window's own border. Where the manager publishes extents, they are the authority
// (its frame window may be larger than what it shows, or not sized yet): until they come, the
// frame window tells the frame for now only.
Told measureFrame(Display* display, Window window, FrameFit* fit, Frame* frame) {
    XWindowAttributes own{};
    if (!XGetWindowAttributes(display, window, &own)) {
        return Told::NOTHING;
    }
    XWindowAttributes outer{};
    if (!followFrameWindow(display, window, fit, &outer)) {
        return Told::NOTHING; // the frame is going; what comes next will say what follows
    }
    // The client area's corner on the root.
    const Window rootWindow = root();
    int clientX = 0, clientY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, rootWindow, 0, 0, &clientX, &clientY, &child)) {
        return Told::NOTHING;
    }
    fit->border = own.border_width;
    const long border = own.border_width;
    *frame = Frame{border, border, border, border};
    int cornerX = own.x, cornerY = own.y;
    if (fit->frame != 0) {
        cornerX = fit->frameX;
        cornerY = fit->frameY;
        if (hasAlpha(outer)) {
            *frame = Frame{0, 0, 0, 0};
        } else {
            *frame =
                Frame{clientX - fit->frameX, fit->frameX + fit->frameWidth - clientX - own.width,
                      clientY - fit->frameY, fit->frameY + fit->frameHeight - clientY - own.height};
        }
    }
    // A frame window the manager has not yet made to hold the window tells nothing of the frame.
    const bool holds =
        frame->left >= 0 && frame->right >= 0 && frame->top >= 0 && frame->bottom >= 0;
    const bool publishes =
        managerRuns(display) && managerSupports(display, atom(NET_FRAME_EXTENTS));
    std::array<long, 4> extents{}; // left, right, top, bottom
    Told told = publishes ? Told::FOR_NOW : Told::ALL;
    if (fit->extentsCurrent && publishes &&
        readLongs(display, window, atom(NET_FRAME_EXTENTS), XA_CARDINAL, extents.data(), 4) == 4) {
        *frame = Frame{extents[0], extents[1], extents[2], extents[3]};
        cornerX = clientX - static_cast<int>(extents[0]);
        cornerY = clientY - static_cast<int>(extents[2]);
        told = Told::ALL;
    } else if (!holds) {
        return Told::NOTHING;
    }
    fit->insetX = fit->frame != 0 ? cornerX - fit->frameX : 0;
    fit->insetY = fit->frame != 0 ? cornerY - fit->frameY : 0;
    return told;
}

// The window gives up the frame's room, so that the two together have the plan's outer size.
// Only the size changes: with the north-west gravity the frame's corner stays where it is, where
// the plan put it or where the user dragged it. A window whose frame went takes that corner.
// How far the frame was told.
Told fitToFrame(Display* display, Window window, const WindowPlan& plan, FrameFit* fit) {
    if (!plan.framed || sizeTakenOver(display, window)) {
        return Told::ALL;
    }
    Frame frame{};
    const Told told = measureFrame(display, window, fit, &frame);
    if (told == Told::NOTHING) {
        return told;
    }
    const long width = plan.width - frame.left - frame.right;
    const long height = plan.height - frame.top - frame.bottom;
    const int clientWidth = width > 0 ? static_cast<int>(width) : 1;
    const int clientHeight = height > 0 ? static_cast<int>(height) : 1;
    // A window its manager gave up keeps the corner its frame had: with no frame it goes there
    // itself, and a manager that framed it meanwhile where the one before left it (where its
    // client area was) is asked to put the new frame there.
    const bool toCorner =
        fit->toCorner && (fit->frame == 0 || fit->frameX + fit->insetX != fit->cornerX ||
                          fit->frameY + fit->insetY != fit->cornerY);
    fit->toCorner = false;
    if (clientWidth == fit->width && clientHeight == fit->height && !toCorner) {
        return told;
    }
    if (clientWidth != fit->width || clientHeight != fit->height) {
        fit->oldWidth = fit->width;
        fit->oldHeight = fit->height;
        fit->askedAgain = 0;
        fit->width = clientWidth;
        fit->height = clientHeight;
    }
    ask(display, window, plan, fit, toCorner);
    return told;
}

// The frame changed. The first frame the window is in has nothing before it to be taken for: it
// is fitted at once, and so is what the manager says of it while it makes it (its extents, its
// frame window's size); a frame that changes later, once it has stayed so a moment.
void frameChanged(Display* display, Window window, const WindowPlan& plan, FrameFit* frameFit) {
    const long long now = nowMilliseconds();
    if (frameFit->firstUntil == 0) {
        frameFit->firstUntil = now + FRAME_SETTLE.count();
    }
    frameFit->fitAt = now + FRAME_SETTLE.count();
    if (now < frameFit->firstUntil && fitToFrame(display, window, plan, frameFit) == Told::ALL) {
        frameFit->fitAt = 0;
    }
}

// An event of the frame window itself: where it is, and whether its size changed.
void followFrameEvent(Display* display, unsigned long window, const WindowPlan& plan,
                      FrameFit* frameFit, const XEvent& event) {
    if (event.type != ConfigureNotify || event.xconfigure.window != frameFit->frame) {
        return;
    }
    const XConfigureEvent& e = event.xconfigure;
    frameFit->frameX = e.x;
    frameFit->frameY = e.y;
    const int width = e.width + 2 * e.border_width;
    const int height = e.height + 2 * e.border_width;
    if (width != frameFit->frameWidth || height != frameFit->frameHeight) {
        frameFit->frameWidth = width;
        frameFit->frameHeight = height;
        frameChanged(display, window, plan, frameFit);
    }
}

} // namespace

bool isAround(const FrameFit& fit, unsigned long id) {
    return id != 0 &&
           (id == fit.frame || id == fit.formerFrame || id == fit.parent || id == fit.formerParent);
}

void describeWindow(Display* display, unsigned long window, const WindowPlan& plan,
                    FrameFit* frameFit) {
    *frameFit = FrameFit{};
    frameFit->width = frameFit->oldWidth = plan.width;
    frameFit->height = frameFit->oldHeight = plan.height;
    frameFit->cornerX = plan.x;
    frameFit->cornerY = plan.y;
    setClass(display, window, plan);
    // The hints go on even with no manager, for one that starts later.
    if (plan.framed) {
        setMotifHints(display, window, plan);
    }
    setSizeHints(display, window, plan, plan.width, plan.height);
    if (!plan.framed || !managerRuns(display)) {
        XSync(display, False);
        return;
    }
    // Extents already on the window as it begins to be watched are the running manager's, written
    // as the window was made (no other client knows it yet): compiz writes them then, and not
    // again when asked, as they have not changed.
    std::array<long, 4> extents{};
    frameFit->extentsCurrent =
        managerSupports(display, atom(NET_FRAME_EXTENTS)) &&
        readLongs(display, window, atom(NET_FRAME_EXTENTS), XA_CARDINAL, extents.data(), 4) == 4;
    if (managerSupports(display, atom(NET_REQUEST_FRAME_EXTENTS)) &&
        askForExtents(display, window)) {
        frameFit->extentsCurrent = true;
    }
    if (frameFit->extentsCurrent) {
        fitToFrame(display, window, plan, frameFit);
    }
    XSync(display, False);
}

void followFrame(Display* display, unsigned long window, const WindowPlan& plan, FrameFit* frameFit,
                 const XEvent& event) {
    if (event.xany.window != window) {
        followFrameEvent(display, window, plan, frameFit, event);
        return;
    }
    switch (event.type) {
    case ReparentNotify:
        if (event.xreparent.window != window) {
            return;
        }
        frameFit->formerParent = frameFit->parent;
        frameFit->parent = 0;
        if (event.xreparent.parent == root()) {
            leftFrame(frameFit);
            frameFit->fitAt = nowMilliseconds() + FRAME_SETTLE.count();
            return;
        }
        frameFit->parent = event.xreparent.parent;
        followFrameWindow(display, window, frameFit);
        frameChanged(display, window, plan, frameFit);
        return;
    case PropertyNotify:
        if (event.xproperty.atom == atom(NET_FRAME_EXTENTS)) {
            // Extents taken away are none to read; the frame window says the rest.
            if (event.xproperty.state == PropertyNewValue) {
                frameFit->extentsCurrent = true;
                frameChanged(display, window, plan, frameFit);
            }
        } else if (event.xproperty.atom == atom(NET_WM_STATE)) {
            frameFit->fitAt = nowMilliseconds() + FRAME_SETTLE.count();
        }
        return;
    case ConfigureNotify: {
        const XConfigureEvent& e = event.xconfigure;
        if (e.window != window) {
            return;
        }
        // A border the manager gave the window, where it makes no frame window of its own.
        if (!e.send_event && frameFit->frame == 0 && e.border_width != frameFit->border) {
            frameFit->border = e.border_width;
            frameChanged(display, window, plan, frameFit);
            return;
        }
        // The old size, after the new one was asked for: the manager applied, or refused the
        // request by, the old hints it read as it took the window on (its word that nothing
        // changed comes as a synthetic event). Only what the server did after the request can
        // answer it.
        if (e.serial >= frameFit->askedAt && e.width == frameFit->oldWidth &&
            e.height == frameFit->oldHeight &&
            (e.width != frameFit->width || e.height != frameFit->height) &&
            frameFit->askedAgain < MOST_ASKED_AGAIN && !sizeTakenOver(display, window)) {
            ++frameFit->askedAgain;
            ask(display, window, plan, frameFit, false);
        }
        return;
    }
    default:
        return;
    }
}
void settleFrame(Display* display, unsigned long window, const WindowPlan& plan,
                 FrameFit* frameFit) {
    if (frameFit->fitAt != 0 && nowMilliseconds() >= frameFit->fitAt) {
        frameFit->fitAt = 0;
        fitToFrame(display, window, plan, frameFit);
    }
}

} // namespace x11
