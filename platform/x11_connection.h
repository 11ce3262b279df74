// The X11 backend's one connection to the X server: windows, their events, the manager's frame,
// the visual and OpenGL all go through it, and its events are the one queue. It opens with the
// first window and closes once no window or OpenGL context is left on it.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// The atoms the backend speaks in.
enum AtomName {
    WM_PROTOCOLS,
    WM_DELETE_WINDOW,
    NET_WM_PING,
    NET_WM_PID,
    NET_WM_NAME,
    UTF8_STRING,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_NORMAL,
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

// Opens the connection to the server DISPLAY names, unless it is open; false, with the reason as
// lastPlatformError(), if there is no server to open or it refused the connection.
bool openConnection();

// Closes the connection if no window and no OpenGL context is left on it.
void closeConnectionIfUnused();

// The connection; null while none is open.
Display* connection();

// The screen DISPLAY names, and its root window.
int screen();
Window root();

Atom atom(AtomName name);

// Ends the process with exit code 1, as the run cannot go on: the program's lost handler told why
// first, unless why is null (the run knew already); the standard streams flushed. Safe to call
// from inside Xlib.
[[noreturn]] void endRun(const char* why);

// How many OpenGL contexts live on the connection: it stays open while one does.
void contextMade();
void contextDeleted();

} // namespace x11
