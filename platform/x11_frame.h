// The window manager's side of an X11 window: the hints that tell a manager what the window
// offers, and the fitting of the window into the manager's frame so that the two together have
// the outer size asked for. Fitting follows the window's whole life: a manager that frames it
// late, a manager started or replaced while it runs, a frame that changes. All on the watching
// connection, never waiting for the manager beyond a short bound before the window is first shown.
#pragma once

#include <array>

struct _XDisplay;
union _XEvent;

namespace x11 {

// Where the window's outer top-left corner goes and its outer size, frame included; whether it
// has a frame with a caption and whether it may be resized; its class name (WM_CLASS's class part).
struct WindowPlan {
    int x, y, width, height;
    bool framed;
    bool resizable;
    const char* className;
};

// What the fitting knows of one window's frame.
struct FrameFit {
    bool useExtents;   // the manager's _NET_FRAME_EXTENTS count; false once it gave the frame up
    int width, height; // the window's own size last asked for
    int oldWidth, oldHeight; // the one asked for before
    int askedAgain;          // how often the size was asked for again since
    long long fitAt;         // when to fit a frame that changed, in steady milliseconds; 0: not to
};

// Learns the names the fitting uses on the watching connection; once, before anything else here.
void startFrames(_XDisplay* display);

// Before the window is first shown: WM_CLASS, the size hints with the place asked for, the Motif
// hints of what it offers; where a manager runs and offers to tell its frame beforehand, asks
// and waits a short moment for the answer, and fits at once if it came.
void describeWindow(_XDisplay* display, unsigned long window, const WindowPlan& plan,
                    FrameFit* fit);

// Takes one event of the watching connection about the window: a new parent, a change of the
// frame's extents or of the window's state, and has the window fit again once the frame has
// stayed so a moment (settleFrame);
// a resize back to the size asked for before, by a manager that took the window on with the old
// size hints, is answered by asking again. A window the manager made full screen or maximised,
// or the user resized, is left as it is.
void followFrame(_XDisplay* display, unsigned long window, const WindowPlan& plan, FrameFit* fit,
                 const _XEvent& event);

// Fits the window to a frame that changed, once it has stayed so long enough; without waiting.
void settleFrame(_XDisplay* display, unsigned long window, const WindowPlan& plan, FrameFit* fit);

} // namespace x11
