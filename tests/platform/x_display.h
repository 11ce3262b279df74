// The test's own connection to the X server, to look at our windows as the window system sees
// them and to send them real input, through the tests' X client (support/x_client.h). Xlib stays
// behind this header: its None and Bool macros would clash with gtest's names.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

class XDisplay {
  public:
    using WindowId = unsigned long;

    // What the X server knows of a top-level window.
    struct Facts {
        int x, y;          // of the window's top-left corner on the root window
        int width, height; // of the window itself, no frame
        bool viewable;
        bool sizePinned;       // the size hints make the minimum and maximum size this size
        std::string title;     // WM_NAME
        std::string className; // the class part of WM_CLASS
    };

    // One connection for the whole test process, opened before the layer opens its own, so the
    // server never sees its last client leave in between.
    static XDisplay& shared();

    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isOpen() const { return display_ != nullptr; }

    // The viewable top-level window whose WM_NAME is title; 0 if there is none.
    WindowId findByTitle(const std::string& title) const;

    // False if the window does not exist.
    bool facts(WindowId window, Facts* facts) const;

    // Gives the window the keyboard focus and waits until the server has done so.
    void focus(WindowId window) const;

    // Presses the keys (keysym names such as "Shift_L", "a") in order, then releases them in
    // reverse order, through the XTest extension, as a keyboard would; returns once the server
    // has handled them. False if the keyboard has no such key or the server refused.
    bool typeChord(const std::vector<std::string>& keys) const;

    // Presses (true) and releases (false) the keys, in order, through the XTest extension; returns
    // once the server has handled them. False if the keyboard has no such key or the server
    // refused.
    bool sendKeys(const std::vector<std::pair<std::string, bool>>& keys) const;

    // Asks the window to close as a window manager does: WM_PROTOCOLS with WM_DELETE_WINDOW;
    // returns once the server has taken it. False if it could not be sent.
    bool requestClose(WindowId window) const;

    // The same, from a connection opened for it alone, so that any thread may ask.
    static bool requestCloseAlone(WindowId window);

    // Asks the server, on a connection of the process such as one of the layer's, to map a window
    // id that names nothing, and waits for its refusal, which goes to the process's X error
    // handler.
    static void makeRefusedRequestOn(_XDisplay* display);

    // Queues a request the server will refuse, as makeRefusedRequestOn's, on the connection of this
    // thread's current GLX context (the layer's own, for its windows), and leaves it unsent;
    // false without a current context.
    static bool queueRefusedRequestOnGLConnection();

    // The colour the X server shows at (x, y) of the window, as 0xRRGGBB; -1 if it cannot say.
    long pixelAt(WindowId window, int x, int y) const;

    // Whether this thread has a current GLX context.
    static bool hasCurrentGLContext();

    // The connection of this thread's current GLX context (the layer's own, for its windows);
    // null without one.
    static _XDisplay* glConnection();

  private:
    _XDisplay* display_;
};
