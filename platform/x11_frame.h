// The window manager's side of an X11 window: the hints that tell a manager what the window
// offers, and the fitting of the window into the manager's frame so that the two together have
// the outer size asked for. Fitting follows the window's whole life: a manager that frames it
// late, a manager started or replaced while it runs, a frame that changes. All on the backend's
// connection, never waiting for the manager beyond a short bound before the window is first shown.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// Where the window's outer top-left corner goes and its outer size, frame included; whether it
// has a frame with a caption and whether it may be resized; its class name (WM_CLASS's class part).
struct WindowPlan {
    int x, y, width, height;
    bool framed;
    bool resizable;
    const char* className;
};

// What the fitting knows of one window's frame. The frame is what the manager shows around the
// window: its _NET_FRAME_EXTENTS where the manager that frames the window now wrote them (or
// answered with them), else what the server shows: the frame window it reparented ours into,
// or the window's own border.
struct FrameFit {
    bool extentsCurrent;  // the extents were set, or answered, since the window last left a frame
                          // (or were on it as it began to be watched)
    long long firstUntil; // until when, in steady milliseconds, the first frame the window is in
                          // is still being made and is fitted at once; 0: none yet
    unsigned long frame;  // the manager's frame window (our ancestor under the root); 0: none
    // The manager's windows around ours that may be gone by the time someone asks of them: the
    // frame window before, and the window's parent, now and before; 0: none.
    unsigned long formerFrame, parent, formerParent;
    int frameX, frameY, frameWidth, frameHeight; // its outer place and size, as last seen
    int insetX, insetY; // from the frame window's corner to the corner of the frame seen
    int border;         // the window's own border width, as last seen
    bool toCorner;      // the frame went: the window itself takes the corner the frame had
    int cornerX, cornerY;
    int width, height;       // the window's own size last asked for
    int oldWidth, oldHeight; // the one asked for before
    int askedAgain;          // how often the size was asked for again since
    unsigned long askedAt;   // the serial of the latest request for the size
    long long fitAt;         // when to fit a frame that changed, in steady milliseconds; 0: not to
};

// Whether id names a window of the manager's that is, or lately was, around the window: its frame
// window or its parent, whose events concern the window's frame.
bool isAround(const FrameFit& fit, unsigned long id);

// Before the window is first shown: WM_CLASS, the size hints with the place asked for, the Motif
// hints of what it offers; where a manager runs and offers to tell its frame beforehand, asks
// and waits a short moment for the answer, and fits at once if it came, or if the manager had
// written the extents on the window already.
void describeWindow(Display* display, Window window, const WindowPlan& plan, FrameFit* fit);

// Takes one event of the connection about the window or its frame window: a new parent,
// a change of the frame's extents, of its frame window or of the window's border or state. The
// first frame the window is seen in is fitted at once; a frame that changes after that, once it
// has stayed so a moment (settleFrame). A resize back to the size asked for before, by a manager
// that took the window on with the old size hints, is answered by asking again. A window the
// manager made full screen or maximised, or the user resized, is left as it is.
void followFrame(Display* display, Window window, const WindowPlan& plan, FrameFit* fit,
                 const XEvent& event);

// Fits the window to a frame that changed, once it has stayed so long enough; without waiting.
void settleFrame(Display* display, Window window, const WindowPlan& plan, FrameFit* fit);

} // namespace x11
