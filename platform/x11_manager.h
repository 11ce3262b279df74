// What an X11 window tells its window manager and reads of it: WM_CLASS, the size hints and the
// Motif hints; the request for the frame's extents before the window is shown; and the server's
// side of the frame machine (x11_frame.h): the connection's events turned into its steps, the
// looks at the server it asks for, and the requests it decides on, made. Never waiting for the
// manager beyond a short bound before the window is first shown.
#pragma once

#include <X11/Xlib.h>

#include "platform/x11_frame.h"

namespace x11 {

// Before the window is first shown: WM_CLASS, the size hints with the place asked for, the Motif
// hints of what it offers; where a manager runs and offers to tell its frame beforehand, asks and
// waits a short moment for the answer, and fits at once if it came, or if the manager had written
// the extents on the window already.
void describeWindow(Display* display, Window window, const WindowPlan& plan, FrameFit* fit);

// Takes one event of the connection about the window or a window of the manager's around it
// (isAround): a new parent, a change of the frame's extents, of its frame window or of the
// window's border or state, a resize the manager made.
void followFrame(Display* display, Window window, const WindowPlan& plan, FrameFit* fit,
                 const XEvent& event);

// Fits the window to a frame that changed, once it has stayed so long enough; without waiting.
void settleFrame(Display* display, Window window, const WindowPlan& plan, FrameFit* fit);

} // namespace x11
