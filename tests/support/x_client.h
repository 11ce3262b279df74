// The tests' own X kit, for every test tool that talks to the X server: the platform tests'
// connection (tests/platform/x_display.h), xdrive, the stand-in window manager and the
// whole-program probe. It shares no code with platform/, so that the tests read the server their
// own way, from Xlib's documentation, and a fault of the product's is not repeated here. Xlib's
// names show here, so only files that work with Xlib include it.
//
// x_client.cpp holds what keeps the process's state (its connections and their errors) and what
// needs the XTest extension; x_properties.cpp what works on any connection, a host program's
// included, which a preloaded module may use.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <string>
#include <vector>

namespace xclient {

// --- connections and their errors (x_client.cpp) ---------------------------------------------

// Opens a connection to the server DISPLAY names, trying again for a while where one is set: a
// server started without -noreset turns connections away while it resets. X errors on it are
// then printed on standard error after who and remembered (see sync) instead of ending the
// process; those of the process's other connections go to the handler before. Null if none
// answered.
Display* open(const char* who);

// Closes a connection open() opened.
void close(Display* display);

// Waits until the server has answered every request so far; false if an X error came on the
// connection since the last sync.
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

// --- the window tree (x_client.cpp) ----------------------------------------------------------

// A window's place in the tree: its parent and its children, bottom-most first.
struct Tree {
    Window root, parent;
    std::vector<Window> children;
};

// False if the window does not exist.
bool tree(Display* display, Window window, Tree* tree);

// The window's ancestor that is a child of the root: a window manager's frame, or the window.
Window topLevel(Display* display, Window window);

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

// --- input and pixels (x_client.cpp) ---------------------------------------------------------

// The key codes of keys named by keysym ("Shift_L", "a"), as the keyboard map has them; false if
// the keyboard has no such key.
bool keyCodes(Display* display, const std::vector<std::string>& keys, std::vector<KeyCode>* codes);

// Presses the keys (keysym names such as "Shift_L", "a") in order, then releases them in reverse
// order, through the XTest extension, as a keyboard would; sent, not waited for. False, with
// nothing sent, if the keyboard has no such key.
bool typeChord(Display* display, const std::vector<std::string>& keys);

// A colour of 8 bits a channel.
struct Rgb {
    unsigned r, g, b;
};

// The colour of a pixel of a TrueColor or DirectColor visual.
Rgb colourOf(unsigned long pixel, const Visual* visual);

// --- atoms, properties and messages (x_properties.cpp) ---------------------------------------

Atom atom(Display* display, const char* name);

// A property of 32-bit items of the type given, as Xlib hands them over (longs); empty if the
// window has none of that type.
std::vector<long> longs(Display* display, Window window, const char* property, Atom type);

// Replaces the property with 32-bit items of the type given.
void setLongs(Display* display, Window window, const char* property, Atom type,
              const std::vector<long>& items);

// The names of the atoms of a property of atoms, comma-separated; "none" if there are none.
std::string atomNames(Display* display, Window window, const char* property);

// The window's WM_NAME; false if it has none, or the window does not exist.
bool title(Display* display, Window window, std::string* title);

// The one size the window's size hints allow (the least and the most alike); false if they allow
// more than one, or there are none.
bool fixedSize(Display* display, Window window, int* width, int* height);

// A client message of 32-bit items about the window, sent to the window `to`: to the clients
// that select mask there, or with no mask to the owner of `to` alone. False if it cannot be sent.
bool sendMessage(Display* display, Window about, const char* type, const std::array<long, 5>& data,
                 Window to, long mask);

// Asks the window to close as a window manager does, count times in a row: WM_PROTOCOLS with
// WM_DELETE_WINDOW, sent to the window's owner. False if a request cannot be sent.
bool requestClose(Display* display, Window window, long count = 1);

} // namespace xclient
