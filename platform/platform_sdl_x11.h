// The SDL backend's own work with the X window system, where SDL runs on X11: the window
// manager's frame and what the window's style means to it, the visual of an OpenGL window, and
// the X errors that faults from outside bring. A connection of its own to the X server watches
// the windows without taking SDL's events. Where SDL runs on another video driver, or before
// start, every call does nothing.
#pragma once

#include <cstddef>

struct SDL_Window;

namespace x11 {

// Opens the watching connection and takes over X errors; call once SDL's video runs.
void start();

// Gives X errors back to SDL and closes the connection; call before SDL's video stops.
void stop();

// The pixel format asked for, in bits.
struct FormatRequest {
    int colorBits; // red, green and blue together
    int alphaBits;
    int depthBits;
    int stencilBits;
    int accumBits;
    bool doubleBuffer;
};

// For an OpenGL window SDL has just made: if its visual has alpha bits though none were asked
// for, the id of the closest visual GLX offers without them, for SDL to make the window again
// with; 0 where the window's visual will do, or GLX offers no better.
unsigned long betterVisual(SDL_Window* window, const FormatRequest& request);

// While one lives, X errors are kept instead of ending the process.
class ErrorTrap {
  public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has answered every request so far, through the window's connection
    // (null: none) and ours; true if an X error came, with the first one described in text.
    bool failed(SDL_Window* window, char* text, std::size_t size) const;
};

// Where the window's outer top-left corner goes and its outer size, frame included; whether it
// has a frame with a caption and whether it may be resized.
struct WindowPlan {
    int x, y, width, height;
    bool framed;
    bool resizable;
};

// Before the window is first shown: watches it, tells the window manager what the plan allows,
// and where the manager can tell its frame beforehand, sizes the window so that the frame and
// the window inside have the plan's outer size.
void prepareWindow(SDL_Window* window, const WindowPlan& plan);

// Right after the window is first shown: the same sizing, where the manager told its frame only
// now.
void settleWindow(SDL_Window* window);

// True once the window has been destroyed by another X client.
bool windowLost(SDL_Window* window);

// Destroys the window; the errors that destroying a lost window brings stay quiet.
void destroyWindow(SDL_Window* window);

} // namespace x11
