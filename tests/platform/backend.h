// The window system under the backend being tested, as the shared platform suite drives and reads
// it: real keyboard input and close requests into our windows, and what the system itself says of
// them. backend_x11.cpp works through the test's own X connection, backend_win32.cpp through
// Win32.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace backend {

// A window the suite made: its handle, and its title, by which the X side finds it.
struct TestWindow {
    WindowHandle handle;
    std::string title;
};

enum class Key { Escape, A, Seven, Space, Return, F1, F4, Left, Shift, Alt };

struct KeyEvent {
    Key key;
    bool down;
};

// What the window system knows of a top-level window of ours.
struct Facts {
    int x, y, width, height; // the outer rectangle: the frame the system draws included
    bool shown;
    bool fixedSize; // the system offers no way to resize it
    std::string title;
    std::string className;
};

// Whether the suite can run here; if not, why.
bool ready(std::string* why);

// Whether translateMessage gives the character the keyboard layout puts on a key (Shift and the
// other modifiers count) rather than the key's own.
extern const bool CHARACTERS_FROM_LAYOUT;

// False if the window system shows no such window.
bool facts(const TestWindow& window, Facts* facts);

// Gives the window the keyboard focus, then sends the key events in order as a keyboard would;
// returns once the window system has taken them. False if one could not be sent.
bool sendKeys(const TestWindow& window, const std::vector<KeyEvent>& events);

// Presses the key and holds it until the window system has repeated it, then releases it; returns
// once the window system has taken it all. False if it could not be sent.
bool holdKey(const TestWindow& window, Key key);

// The window system's own close request: the window manager's on X (WM_DELETE_WINDOW), the close
// button's command on Win32 (WM_SYSCOMMAND with SC_CLOSE). False if it could not be sent.
bool requestClose(const TestWindow& window);

// The same request made by another thread after the delay, setting sent just before; the thread
// is the caller's to join.
std::thread requestCloseLater(const TestWindow& window, std::chrono::milliseconds delay,
                              std::atomic<bool>* sent);

// The colour the screen shows at (x, y) of the window's client area, as 0xRRGGBB; -1 if unknown.
long shownPixel(const TestWindow& window, int x, int y);

// Whether this thread has a current OpenGL context.
bool contextCurrent();

// Whether the standard stream fd (0, 1 or 2) is closed.
bool streamClosed(int fd);

} // namespace backend
