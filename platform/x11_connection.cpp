// The one connection: opened with the reason of a refusal caught, its loss ended in one line.
#include "platform/x11_connection.h"

#include <X11/XKBlib.h>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/x11_errors.h"
#include "platform/x11_window.h"

namespace x11 {
namespace {

constexpr std::array<const char*, ATOM_COUNT> ATOM_NAMES = {"WM_PROTOCOLS",
                                                            "WM_DELETE_WINDOW",
                                                            "_NET_WM_PING",
                                                            "_NET_WM_PID",
                                                            "_NET_WM_NAME",
                                                            "UTF8_STRING",
                                                            "_NET_WM_WINDOW_TYPE",
                                                            "_NET_WM_WINDOW_TYPE_NORMAL",
                                                            "_NET_SUPPORTING_WM_CHECK",
                                                            "_NET_SUPPORTED",
                                                            "_NET_REQUEST_FRAME_EXTENTS",
                                                            "_NET_FRAME_EXTENTS",
                                                            "_NET_WM_STATE",
                                                            "_NET_WM_STATE_FULLSCREEN",
                                                            "_NET_WM_STATE_MAXIMIZED_VERT",
                                                            "_NET_WM_STATE_MAXIMIZED_HORZ",
                                                            "_MOTIF_WM_HINTS"};

struct Connection {
    Display* display;
    int screen;
    Window root;
    std::array<Atom, ATOM_COUNT> atoms;
    int contexts;
    LostHandler lost;
};
Connection connected{};

// What Wayland desktops offer for X11 programs, said where there is no X11 display at all.
constexpr const char* X11_NEEDED = "the window needs an X11 display, which Wayland desktops "
                                   "offer through Xwayland";

// Xlib calls this once the connection has broken, from inside whatever call found it out; Xlib
// ends the process if it returns, after words of its own.
int onConnectionLost(Display* display) {
    std::array<char, 256> why{};
    std::snprintf(why.data(), why.size(), "the connection to the X server at DISPLAY=%s was lost",
                  DisplayString(display));
    endRun(why.data());
}

// Opens the display with standard error caught: a server that refuses the connection says why,
// and xcb writes that there itself, where it belongs in the program's one line instead.
Display* openCatchingRefusal(std::array<char, 512>* refusal) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return XOpenDisplay(nullptr);
    }
    std::fflush(stderr);
    const int savedError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (savedError < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
        close(ends[0]);
        close(ends[1]);
        if (savedError >= 0) {
            close(savedError);
        }
        return XOpenDisplay(nullptr);
    }
    Display* display = XOpenDisplay(nullptr);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    close(ends[1]);
    const ssize_t length = read(ends[0], refusal->data(), refusal->size() - 1);
    close(ends[0]);
    std::size_t end = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (display && end > 0) {
        // Not a refusal, but words of someone's all the same: they go where they were written.
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, refusal->data(), end);
        end = 0;
    }
    while (end > 0 && std::isspace(static_cast<unsigned char>((*refusal)[end - 1]))) {
        --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        if ((*refusal)[i] == '\n') {
            (*refusal)[i] = ' '; // one line
        }
    }
    (*refusal)[end] = '\0';
    return display;
}

} // namespace

void endRun(const char* why) {
    if (why && connected.lost) {
        connected.lost(why);
    }
    std::fflush(nullptr); // the banner, where standard output is a file or a pipe
    _exit(1);
}

bool openConnection() {
    if (connected.display) {
        return true;
    }
    const char* name = std::getenv("DISPLAY");
    if (!name || name[0] == '\0') {
        setError("no display could be opened (DISPLAY is not set; %s)", X11_NEEDED);
        return false;
    }
    std::array<char, 512> refusal{};
    Display* display = openCatchingRefusal(&refusal);
    if (!display && refusal[0] != '\0') {
        setError("the X server at DISPLAY=%s refused the connection (%s)", name, refusal.data());
        return false;
    }
    if (!display) {
        setError("no display could be opened (no X server answered at DISPLAY=%s)", name);
        return false;
    }
    connected.display = display;
    connected.screen = DefaultScreen(display);
    connected.root = RootWindow(display, connected.screen);
    XInternAtoms(display, const_cast<char**>(ATOM_NAMES.data()), ATOM_COUNT, False,
                 connected.atoms.data());
    XSetIOErrorHandler(onConnectionLost);
    takeErrors(display, markLost);
    // A key held down repeats as presses alone, so that a repeat is told from a new press.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    return true;
}

void closeConnectionIfUnused() {
    if (!connected.display || anyWindow() || connected.contexts > 0) {
        return;
    }
    // The errors of what was asked last come while they can still be told apart.
    XSync(connected.display, False);
    giveErrorsBack();
    XCloseDisplay(connected.display);
    const LostHandler lost = connected.lost;
    connected = Connection{};
    connected.lost = lost;
}

Display* connection() {
    return connected.display;
}

int screen() {
    return connected.screen;
}

Window root() {
    return connected.root;
}

Atom atom(AtomName name) {
    return connected.atoms[name];
}

void contextMade() {
    ++connected.contexts;
}

void contextDeleted() {
    --connected.contexts;
}

} // namespace x11

void setLostHandler(LostHandler handler) {
    x11::connected.lost = handler;
}
