// The tests' one X client, for the platform tests' own connection (tests/platform/x_display.h)
// and for xdrive, the drivers' tool: finding a window by its title, its place and size, real keys
// through the XTest extension, a window manager's close request and the colours of its pixels.
// Xlib's names show here, so only files that work with Xlib include it.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace xclient {

// Opens the process's one connection to the server DISPLAY names, trying again for a while where
// one is set: a server started without -noreset turns connections away while it resets. X errors
// on it are then printed on standard error after who and remembered (see sync) instead of ending
// the process; those of the process's other connections go to the handler before. Null if none
// answered.
Display* open(const char* who);

// Waits until the server has answered every request so far; false if an X error came since the
// last sync.
bool sync(Display* display);

// While one lives, an error about a window that no longer exists is no error: other clients'
// windows come and go while a client looks at them.
class IgnoreVanishedWindows {
  public:
    IgnoreVanishedWindows();
    ~IgnoreVanishedWindows();
    IgnoreVanishedWindows(const IgnoreVanishedWindows&) = delete;
    IgnoreVanishedWindows& operator=(const IgnoreVanishedWindows&) = delete;
};

// A window as the server has it: its top-left corner on the root window, its own size (no
// frame), and whether it is viewable.
struct Geometry {
    int x, y, width, height;
    bool viewable;
};

// False if the window does not exist.
bool geometry(Display* display, Window window, Geometry* geometry);

// Whether the window exists and is mapped with all its ancestors.
bool viewable(Display* display, Window window);

// A viewable top-level window whose WM_NAME is title; 0 if there is none.
Window findByTitle(Display* display, const char* title);

// Presses the keys (keysym names such as "Shift_L", "a") in order, then releases them in reverse
// order, as a keyboard would; sent, not waited for. False, with nothing sent, if the keyboard has
// no such key.
bool typeChord(Display* display, const std::vector<std::string>& keys);

// Asks the window to close as a window manager does, count times in a row: WM_PROTOCOLS with
// WM_DELETE_WINDOW, sent to the window's owner. False if a request cannot be sent.
bool requestClose(Display* display, Window window, long count = 1);

// A colour of 8 bits a channel.
struct Rgb {
    unsigned r, g, b;
};

// The colour of a pixel of a TrueColor or DirectColor visual.
Rgb colourOf(unsigned long pixel, const Visual* visual);

} // namespace xclient
