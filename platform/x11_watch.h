// The SDL backend's own work with the X window system, where SDL runs on X11. SDL owns the
// windows and their connection; a connection of our own watches them, without taking SDL's
// events: the manager's frame (x11_frame.h), X errors (x11_errors.h) and visuals (x11_visual.h)
// are done through it or beside it. Where SDL runs on another video driver, or before start,
// every call does nothing.
#pragma once

#include "platform/x11_frame.h"
#include "platform/x11_visual.h"

struct SDL_Window;
struct _XDisplay;

namespace x11 {

// What the X side keeps of one window; a member of the backend's own window record.
struct WindowState {
    bool watched;          // from prepareWindow on, until destroyWindow
    unsigned long id;      // the X window
    _XDisplay* sdlDisplay; // SDL's connection, on which the window was made
    WindowPlan plan;
    FrameFit fit;
    bool lost; // destroyed by another client
};

// The backend's table of windows, searched by X window id, the window's own or that of one of
// the manager's windows around it (x11::isAround); null if the id is none of these.
using WindowFinder = WindowState* (*)(unsigned long id);

// Opens the watching connection and takes over X errors; call once SDL's video runs.
void start(WindowFinder find);

// Gives X errors back to SDL and closes the connection; call before SDL's video stops.
void stop();

// The X window of an SDL window and SDL's connection; a null connection where SDL does not run
// on X11.
struct Native {
    _XDisplay* display;
    unsigned long id;
};
Native nativeOf(SDL_Window* window);

// The visual for an OpenGL window of the request, chosen on the watching connection before the
// window is made (x11_visual.h); none where SDL does not run on X11.
VisualChoice chooseWindowVisual(const FormatRequest& request);

// Before the window is first shown: watches it and describes it to the window manager, fitting
// it to the manager's frame where the manager tells the frame beforehand. A window destroyed by
// another client meanwhile is marked lost, and is not to be shown: SDL would wait for ever for
// the news that it was mapped.
void prepareWindow(WindowState* state, SDL_Window* window, const WindowPlan& plan);

// Takes whatever the watching connection has brought, without waiting: windows destroyed by
// others are marked lost, frames that changed are fitted again.
void takeEvents();

// Fits the window to its manager's frame where that changed a moment ago; without waiting.
void settleWindow(WindowState* state);

// Destroys the window; the errors that destroying a lost window brings stay quiet, and SDL is
// not left waiting for news of a window that is gone.
void destroyWindow(WindowState* state, SDL_Window* window);

// The watching connection; null where SDL does not run on X11, or before start.
_XDisplay* watchingDisplay();

} // namespace x11
