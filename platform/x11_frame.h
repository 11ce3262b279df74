// The window manager's frame around an X11 window, as a state machine without I/O: what the
// window has seen of its frame, and what it asks for so that frame and window together have the
// outer size the plan asks for. The steps take what happened (an event, a moment passing) and
// what the server shows (a FrameLook, read by x11_manager.cpp when a step asks for one), and say
// what to ask of the server (a FrameAsk); x11_manager.cpp does the asking.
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
// FRAME_SETTLE_MS or until the window leaves it (awesome writes extents of nothing first and its
// own a moment later; mutter sizes its frame window after it reparents the window into it): until
// the extents of a manager that publishes them come, its frame window tells the frame for now. Once
// the window has left a frame, a frame that changes (a manager replaced, a new theme) is fitted
// only once it has stayed so for FRAME_SETTLE_MS: a manager being replaced gives its frame up
// moments before the new one frames the window, and fitting that moment would hand the new manager
// the frameless size, which a manager may keep. A look that finds the window on the root before the
// news of it counts as the news.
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
// Before the window is first shown, it fits the extents its manager wrote on it as it was made, or
// gave when asked (frameBegins). Elsewhere the window asks for its size within a frame of being
// framed, and the manager carries it out in its own time.
#pragma once

#include <array>

namespace x11 {

using WindowId = unsigned long;

// Where the window's outer top-left corner goes and its outer size, frame included; whether it
// has a frame with a caption and whether it may be resized; its class name (WM_CLASS's class part).
struct WindowPlan {
    int x, y, width, height;
    bool framed;
    bool resizable;
    const char* className;
};

// What the server shows of the window and its manager at one moment.
struct FrameLook {
    bool windowThere;          // the window's own attributes could be read
    int x, y;                  // the window's place in its parent
    int width, height, border; // its own size and X border
    bool cornerKnown;          // its client area's corner on the root could be read
    int clientX, clientY;
    WindowId topLevel;  // its ancestor that is a child of the root: the window itself,
                        // or the manager's frame window; 0: the window is gone
    bool frameThere;    // that frame window's attributes could be read
    int frameX, frameY; // its place and outer size, border included
    int frameWidth, frameHeight;
    bool frameHasAlpha;          // its visual has an alpha channel
    bool publishes;              // a manager runs and lists _NET_FRAME_EXTENTS
    bool extentsThere;           // the window has _NET_FRAME_EXTENTS
    std::array<long, 4> extents; // left, right, top, bottom
    bool sizeTakenOver;          // the manager made it full screen or maximised
};

// What to ask of the server after a step.
struct FrameAsk {
    WindowId follow; // a new frame window, whose moves and sizes are to be watched; 0: none
    bool resize;     // the size hints pinned to width x height, then the window's new size
    bool move;       // and, with the size, the window's corner at (x, y)
    int x, y, width, height;
};

// What the window has seen of its frame.
struct FrameFit {
    bool extentsCurrent;  // the extents were set, or answered, since the window last left a frame
                          // (or were on it as it began to be watched)
    long long firstUntil; // until when, in steady milliseconds, the first frame the window is in
                          // is still being made and is fitted at once; 0: none yet;
                          // negative: the window has left it
    WindowId frame;       // the manager's frame window (our ancestor under the root); 0: none
    // The manager's windows around ours, whose events are the frame's: the frame window before,
    // and the window's parent, now and before; 0: none.
    WindowId formerFrame, parent, formerParent;
    int frameX, frameY, frameWidth, frameHeight; // the frame window's place and size, last seen
    int insetX, insetY; // from the frame window's corner to the corner of the frame seen
    int border;         // the window's own border width, last seen
    bool toCorner;      // the frame went: the window itself takes the corner the frame had
    int cornerX, cornerY;
    int width, height;       // the window's own size last asked for
    int oldWidth, oldHeight; // the one asked for before
    int askedAgain;          // how often the size was asked for again since
    unsigned long askedAt;   // the serial of the latest request for the size
    long long fitAt;         // when to fit a frame that changed, in steady milliseconds; 0: not to
    bool followPending;      // the frame window is to be followed with the next look
    bool fitPending;         // a fit is to be made with the next look
    bool fitsFirst;          // and it is one of the first frame's
    bool askAgainPending;    // the size is to be asked for again, unless taken over
};

// How long a frame that changes must stay as it is before the window fits it.
constexpr long long FRAME_SETTLE_MS = 150;

// How often the size is asked for again after a manager put the window back to the old one.
constexpr int MOST_ASKED_AGAIN = 3;

// Whether id names a window of the manager's that is, or lately was, around the window: its frame
// window or its parent, whose events concern the window's frame.
bool isAround(const FrameFit& fit, WindowId id);

// Each step below says whether it needs a look at the server now (frameLooked with what it shows).

// The window described to the manager, before it is first shown: whether a manager runs, whether
// extents it publishes were on the window as it began to be watched, and whether it answered the
// request for them.
bool frameBegins(FrameFit* fit, const WindowPlan& plan, bool managerRuns, bool extentsOnWindow,
                 bool answered);

// The window was reparented: into the root (its frame gone with its manager), or into a window of
// a manager's.
bool frameReparented(FrameFit* fit, WindowId parent, bool toRoot, long long now);

// The manager wrote the window's extents.
bool frameExtentsWritten(FrameFit* fit, long long now);

// The manager changed the window's state (full screen, maximised...).
bool frameStateChanged(FrameFit* fit, long long now);

// The window itself was configured: its size and border as the server says, whether the event was
// sent by a client rather than the server, and the serial of the last request the server had
// handled.
bool frameConfigured(FrameFit* fit, int width, int height, int border, bool sent,
                     unsigned long serial, long long now);

// The frame window was configured: its place and outer size.
bool frameWindowConfigured(FrameFit* fit, int x, int y, int width, int height, long long now);

// Time went on: a frame that changed is fitted once it has stayed so FRAME_SETTLE_MS.
bool frameTick(FrameFit* fit, long long now);

// What the server shows at now, after a step asked for it: the frame window followed, and the fit
// or the repeated request the step had in mind.
FrameAsk frameLooked(FrameFit* fit, const WindowPlan& plan, WindowId window, const FrameLook& look,
                     long long now);

// The request for the size was made, as the server numbers it.
void frameAsked(FrameFit* fit, unsigned long serial);

} // namespace x11
