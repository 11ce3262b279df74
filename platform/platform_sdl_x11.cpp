// The SDL backend's work with Xlib and GLX directly. SDL owns the windows and their connection;
// this file reaches them through SDL's window-manager information and watches them through a
// connection of its own.
#include "platform/platform_sdl_x11.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace {

constexpr int MAX_WATCHED = 8;

// How long a window manager may take to tell its frame: asked before the window is shown (most
// answer within milliseconds; some say they would and never do, and that much is lost at every
// start), and as it takes the window on.
constexpr Uint32 FRAME_ASKED_WAIT_MS = 300;
constexpr Uint32 FRAME_MANAGED_WAIT_MS = 1000;

// Motif's window-manager hints, which managers read for the functions and decorations a window
// offers.
constexpr long MWM_HINTS_FUNCTIONS = 1L << 0;
constexpr long MWM_HINTS_DECORATIONS = 1L << 1;
constexpr long MWM_FUNC_RESIZE = 1L << 1;
constexpr long MWM_FUNC_MOVE = 1L << 2;
constexpr long MWM_FUNC_CLOSE = 1L << 5;
constexpr long MWM_DECOR_BORDER = 1L << 1;
constexpr long MWM_DECOR_RESIZEH = 1L << 2;
constexpr long MWM_DECOR_TITLE = 1L << 3;
constexpr long MWM_DECOR_MENU = 1L << 4;
constexpr int MWM_HINTS_LONGS = 5;

struct Watched {
    SDL_Window* sdl;
    Window id;
    Display* sdlDisplay; // SDL's connection, on which the window was made
    x11::WindowPlan plan;
    bool sized; // sized to the manager's frame, or no frame to size for
    bool lost;
};

enum AtomName {
    NET_SUPPORTING_WM_CHECK,
    NET_SUPPORTED,
    NET_REQUEST_FRAME_EXTENTS,
    NET_FRAME_EXTENTS,
    MOTIF_WM_HINTS,
    ATOM_COUNT
};
constexpr std::array<const char*, ATOM_COUNT> ATOM_NAMES = {
    "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS"};

struct Desktop {
    Display* display; // our own connection; null when SDL does not run on X11
    std::array<Atom, ATOM_COUNT> atoms;
    XErrorHandler previousHandler;
    std::array<Watched, MAX_WATCHED> windows;
    bool trapping;
    bool trapped;
    XErrorEvent firstTrapped;
};
Desktop desktop{};

Watched* watched(Window id) {
    for (Watched& window : desktop.windows) {
        if (window.sdl && window.id == id) {
            return &window;
        }
    }
    return nullptr;
}

Watched* watched(SDL_Window* sdl) {
    for (Watched& window : desktop.windows) {
        if (sdl && window.sdl == sdl) {
            return &window;
        }
    }
    return nullptr;
}

// Xlib calls this for every X error, on any connection, from inside whatever call read it; it
// may make no request.
int onXError(Display* display, XErrorEvent* event) {
    // These two say the id names nothing: one of our windows is gone, destroyed by someone else.
    if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        if (Watched* window = watched(event->resourceid)) {
            window->lost = true;
            return 0;
        }
    }
    if (display == desktop.display) {
        return 0; // our connection only asks; what it does not get, it goes without
    }
    if (desktop.trapping) {
        if (!desktop.trapped) {
            desktop.firstTrapped = *event;
            desktop.trapped = true;
        }
        return 0;
    }
    return desktop.previousHandler ? desktop.previousHandler(display, event) : 0;
}

// The request's name as Xlib's error database gives it, such as X_GLXCreateContext.
void describeRequest(Display* display, const XErrorEvent& event, char* text, std::size_t size) {
    std::array<char, 96> key{};
    std::snprintf(key.data(), key.size(), "%d", event.request_code);
    if (event.request_code >= 128) { // an extension's: named by extension and minor code
        int count = 0;
        char** names = XListExtensions(display, &count);
        for (int i = 0; i < count; ++i) {
            int opcode = 0, firstEvent = 0, firstError = 0;
            if (XQueryExtension(display, names[i], &opcode, &firstEvent, &firstError) &&
                opcode == event.request_code) {
                std::snprintf(key.data(), key.size(), "%s.%d", names[i], event.minor_code);
                break;
            }
        }
        if (names) {
            XFreeExtensionList(names);
        }
    }
    std::array<char, 128> fallback{};
    std::snprintf(fallback.data(), fallback.size(), "request %d.%d", event.request_code,
                  event.minor_code);
    XGetErrorDatabaseText(display, "XRequest", key.data(), fallback.data(), text,
                          static_cast<int>(size));
}

// An SDL window as X knows it: SDL's connection and the window's id; a null connection where SDL
// does not run on X11.
struct Native {
    Display* display;
    Window id;
};

Native nativeOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return Native{nullptr, 0};
    }
    return Native{info.info.x11.display, info.info.x11.window};
}

// Up to count 32-bit items of a property (X hands them over as longs); how many there were.
int readLongs(Window window, Atom property, Atom type, long* items, int count) {
    Atom actualType = 0;
    int format = 0;
    unsigned long read = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(desktop.display, window, property, 0, count, False, type, &actualType,
                           &format, &read, &left, &data) != Success) {
        return 0;
    }
    const int got = actualType == type && format == 32 ? static_cast<int>(read) : 0;
    if (got > 0) {
        std::memcpy(items, data, static_cast<std::size_t>(got) * sizeof(long));
    }
    if (data) {
        XFree(data);
    }
    return got;
}

// The EWMH window manager's check window says one runs (and not one that died and left the
// property behind); whether it lists what among what it supports.
bool managerRuns() {
    const Window root = DefaultRootWindow(desktop.display);
    long check = 0, again = 0;
    return readLongs(root, desktop.atoms[NET_SUPPORTING_WM_CHECK], XA_WINDOW, &check, 1) == 1 &&
           readLongs(static_cast<Window>(check), desktop.atoms[NET_SUPPORTING_WM_CHECK], XA_WINDOW,
                     &again, 1) == 1 &&
           again == check;
}

bool managerSupports(Atom what) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(desktop.display, DefaultRootWindow(desktop.display),
                           desktop.atoms[NET_SUPPORTED], 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &left, &data) != Success) {
        return false;
    }
    bool found = false;
    if (type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            found = static_cast<Atom>(atoms[i]) == what;
        }
    }
    if (data) {
        XFree(data);
    }
    return found;
}

// Takes what waits on our connection: it only ever brings news of the watched windows.
void takeEvents() {
    while (XPending(desktop.display) > 0) {
        XEvent event;
        XNextEvent(desktop.display, &event);
        if (event.type == DestroyNotify) {
            if (Watched* window = watched(event.xdestroywindow.window)) {
                window->lost = true;
            }
        }
    }
}

// The frame the manager says it puts around the window: left, right, top, bottom.
bool frameExtents(const Watched& window, std::array<long, 4>* extents) {
    return readLongs(window.id, desktop.atoms[NET_FRAME_EXTENTS], XA_CARDINAL, extents->data(),
                     4) == 4;
}

// Until the manager has told its frame, or the bound has passed.
bool waitForExtents(Watched& window, Uint32 milliseconds, std::array<long, 4>* extents) {
    const Uint64 deadline = SDL_GetTicks64() + milliseconds;
    while (!frameExtents(window, extents)) {
        takeEvents();
        const Uint64 now = SDL_GetTicks64();
        if (window.lost || now >= deadline) {
            return false;
        }
        // The property's change wakes us: the window's PropertyNotify comes on our connection.
        pollfd wake{ConnectionNumber(desktop.display), POLLIN, 0};
        poll(&wake, 1, static_cast<int>(deadline - now));
    }
    return true;
}

// The size hints, where the manager looks for the place asked for (the frame's top-left corner,
// by the north-west gravity) and, unless it may be resized, the one size the window can have.
void setSizeHints(const Watched& window, int width, int height) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) {
        return;
    }
    long supplied = 0;
    XGetWMNormalHints(desktop.display, window.id, hints, &supplied);
    hints->flags |= USPosition | PPosition | PWinGravity;
    hints->x = window.plan.x;
    hints->y = window.plan.y;
    hints->win_gravity = NorthWestGravity;
    if (!window.plan.resizable) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(desktop.display, window.id, hints);
    XFree(hints);
}

// What the window offers: moved and closed, resized only if the plan says so; a title with the
// window menu and a border.
void setMotifHints(const Watched& window) {
    std::array<long, MWM_HINTS_LONGS> hints{};
    hints[0] = MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS;
    hints[1] = MWM_FUNC_MOVE | MWM_FUNC_CLOSE | (window.plan.resizable ? MWM_FUNC_RESIZE : 0);
    hints[2] = MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU |
               (window.plan.resizable ? MWM_DECOR_RESIZEH : 0);
    XChangeProperty(desktop.display, window.id, desktop.atoms[MOTIF_WM_HINTS],
                    desktop.atoms[MOTIF_WM_HINTS], 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints.data()), MWM_HINTS_LONGS);
}

// The window gives up the frame's room, so that the two together have the plan's outer size;
// the frame's corner stays where the plan put it.
void sizeForFrame(Watched& window, const std::array<long, 4>& extents) {
    const long width = window.plan.width - extents[0] - extents[1];
    const long height = window.plan.height - extents[2] - extents[3];
    const int clientWidth = width > 0 ? static_cast<int>(width) : 1;
    const int clientHeight = height > 0 ? static_cast<int>(height) : 1;
    setSizeHints(window, clientWidth, clientHeight);
    XResizeWindow(desktop.display, window.id, static_cast<unsigned>(clientWidth),
                  static_cast<unsigned>(clientHeight));
    window.sized = true;
}

void askForExtents(const Watched& window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = desktop.atoms[NET_REQUEST_FRAME_EXTENTS];
    event.xclient.format = 32;
    XSendEvent(desktop.display, DefaultRootWindow(desktop.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(desktop.display);
}

// Whether a visual's pixels have bits besides red, green and blue: an alpha channel.
bool visualHasAlpha(const XVisualInfo& visual) {
    const unsigned long channels = visual.red_mask | visual.green_mask | visual.blue_mask;
    return visual.depth > __builtin_popcountl(channels);
}

// The best visual GLX ranks for the request with at least channelBits per colour, and with no
// alpha unless asked for; 0 if there is none.
VisualID pickVisual(Display* display, const x11::FormatRequest& request, int channelBits) {
    const int accumChannelBits = request.accumBits / 4;
    const std::array<int, 33> attributes = {GLX_X_RENDERABLE,
                                            True,
                                            GLX_DRAWABLE_TYPE,
                                            GLX_WINDOW_BIT,
                                            GLX_RENDER_TYPE,
                                            GLX_RGBA_BIT,
                                            GLX_X_VISUAL_TYPE,
                                            GLX_TRUE_COLOR,
                                            GLX_DOUBLEBUFFER,
                                            request.doubleBuffer ? True : False,
                                            GLX_RED_SIZE,
                                            channelBits,
                                            GLX_GREEN_SIZE,
                                            channelBits,
                                            GLX_BLUE_SIZE,
                                            channelBits,
                                            GLX_ALPHA_SIZE,
                                            request.alphaBits,
                                            GLX_DEPTH_SIZE,
                                            request.depthBits,
                                            GLX_STENCIL_SIZE,
                                            request.stencilBits,
                                            GLX_ACCUM_RED_SIZE,
                                            accumChannelBits,
                                            GLX_ACCUM_GREEN_SIZE,
                                            accumChannelBits,
                                            GLX_ACCUM_BLUE_SIZE,
                                            accumChannelBits,
                                            GLX_ACCUM_ALPHA_SIZE,
                                            accumChannelBits,
                                            None};
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(display, DefaultScreen(display), attributes.data(), &count);
    VisualID chosen = 0;
    // GLX ranks the best first; a request of no alpha is a minimum of none, which alpha meets.
    for (int i = 0; i < count && chosen == 0; ++i) {
        int alpha = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_ALPHA_SIZE, &alpha);
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
        if (visual && (request.alphaBits > 0 || (alpha == 0 && !visualHasAlpha(*visual)))) {
            chosen = visual->visualid;
        }
        if (visual) {
            XFree(visual);
        }
    }
    if (configs) {
        XFree(configs);
    }
    return chosen;
}

} // namespace

namespace x11 {

void start() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (desktop.display || !driver || SDL_strcmp(driver, "x11") != 0) {
        return;
    }
    desktop.display = XOpenDisplay(nullptr);
    if (!desktop.display) {
        return; // then SDL alone: no frame sizing, and Xlib's own word on every X error
    }
    XInternAtoms(desktop.display, const_cast<char**>(ATOM_NAMES.data()), ATOM_COUNT, False,
                 desktop.atoms.data());
    // After SDL's video start, so that SDL's handler, which ours passes on to, is in place.
    desktop.previousHandler = XSetErrorHandler(onXError);
}

void stop() {
    if (!desktop.display) {
        return;
    }
    XSetErrorHandler(desktop.previousHandler);
    XCloseDisplay(desktop.display);
    desktop = Desktop{};
}

unsigned long betterVisual(SDL_Window* window, const FormatRequest& request) {
    // SDL's connection, whose GLX SDL has already set up; ours never loads the driver.
    const Native native = nativeOf(window);
    Display* display = native.display;
    XWindowAttributes attributes{};
    if (!display || request.alphaBits > 0 ||
        !XGetWindowAttributes(display, native.id, &attributes)) {
        return 0;
    }
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* current = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    const bool alpha = current && visualHasAlpha(*current);
    if (current) {
        XFree(current);
    }
    if (!alpha) {
        return 0;
    }
    const VisualID visual = pickVisual(display, request, request.colorBits / 3);
    // A screen of fewer colour bits: the closest it has.
    return visual != 0 ? visual : pickVisual(display, request, 1);
}

ErrorTrap::ErrorTrap() {
    desktop.trapping = true;
    desktop.trapped = false;
}

ErrorTrap::~ErrorTrap() {
    desktop.trapping = false;
}

bool ErrorTrap::failed(SDL_Window* window, char* text, std::size_t size) const {
    if (Display* sdlDisplay = nativeOf(window).display) {
        XSync(sdlDisplay, False);
    }
    if (desktop.display) {
        XSync(desktop.display, False);
    }
    if (!desktop.trapped) {
        return false;
    }
    const XErrorEvent& error = desktop.firstTrapped;
    std::array<char, 128> request{};
    describeRequest(error.display, error, request.data(), request.size());
    std::array<char, 160> what{};
    XGetErrorText(error.display, error.error_code, what.data(), static_cast<int>(what.size()));
    std::snprintf(text, size, "the X server refused %s: %s", request.data(), what.data());
    return true;
}

void prepareWindow(SDL_Window* sdl, const WindowPlan& plan) {
    const Native native = nativeOf(sdl);
    if (!desktop.display || !native.display || watched(sdl)) {
        return;
    }
    Watched* window = nullptr;
    for (Watched& slot : desktop.windows) {
        if (!slot.sdl) {
            window = &slot;
            break;
        }
    }
    if (!window) {
        return;
    }
    *window = Watched{sdl, native.id, native.display, plan, false, false};
    // The window must exist on the server before our connection speaks of it.
    XSync(native.display, False);
    XSelectInput(desktop.display, window->id, StructureNotifyMask | PropertyChangeMask);
    if (!plan.framed || !managerRuns()) {
        window->sized = true; // no frame: the window itself has the outer size
        XSync(desktop.display, False);
        return;
    }
    setMotifHints(*window);
    setSizeHints(*window, plan.width, plan.height);
    std::array<long, 4> extents{};
    if (managerSupports(desktop.atoms[NET_REQUEST_FRAME_EXTENTS])) {
        askForExtents(*window);
        if (waitForExtents(*window, FRAME_ASKED_WAIT_MS, &extents)) {
            sizeForFrame(*window, extents);
        }
    }
    // Everything above is done before SDL's connection shows the window.
    XSync(desktop.display, False);
}

void settleWindow(SDL_Window* sdl) {
    Watched* window = watched(sdl);
    if (!window || window->sized) {
        return;
    }
    // A manager that would not tell its frame beforehand sets it as it takes the window on.
    std::array<long, 4> extents{};
    if (waitForExtents(*window, FRAME_MANAGED_WAIT_MS, &extents)) {
        sizeForFrame(*window, extents);
    }
    window->sized = true; // and one that never tells leaves the window the whole outer size
    XSync(desktop.display, False);
}

bool windowLost(SDL_Window* sdl) {
    Watched* window = watched(sdl);
    if (!window) {
        return false;
    }
    takeEvents();
    return window->lost;
}

void destroyWindow(SDL_Window* sdl) {
    Watched* window = watched(sdl);
    SDL_DestroyWindow(sdl);
    if (!window) {
        return;
    }
    // The errors of destroying a window that is gone arrive while it is still known here.
    XSync(window->sdlDisplay, False);
    takeEvents();
    *window = Watched{};
}

} // namespace x11
