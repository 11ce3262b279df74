// The platform layer over SDL2: window classes, windows, the message queue and the standard
// streams; OpenGL is sdl_context.cpp's. One thread; every call is made on the thread that made
// the windows.
#include "platform/platform.h"

#include <SDL.h>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sdl_window.h"
#include "platform/x11_errors.h"

using sdl::dropNative;
using sdl::makeNative;
using sdl::setError;
using sdl::show;

namespace {

constexpr int MAX_CLASSES = 8;
constexpr int MAX_WINDOWS = 8;
constexpr int MAX_POSTED = 256;

struct ClassEntry {
    WindowClass windowClass;
    std::array<char, 64> name;
};

// The layer's whole state.
struct Layer {
    std::array<ClassEntry, MAX_CLASSES> classes;
    int classCount;
    std::array<PlatformWindow*, MAX_WINDOWS> windows; // null: a free slot
    // Messages posted by this layer (MSG_CHAR), taken before the window system's events: a ring
    // of postedCount messages from postedHead on.
    std::array<Message, MAX_POSTED> posted;
    int postedHead;
    int postedCount;
    bool quitPending; // postQuitMessage was called, and MSG_QUIT not taken yet
    int quitCode;
    std::array<char, 512> errorText; // why the latest failed call failed
};
Layer layer{};

// SDL's drivers that show nothing to anyone, taken only when asked for by name alone (tests
// run the layer on them); a window there could never be closed.
bool invisibleDriverAsked() {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    return wanted &&
           (SDL_strcasecmp(wanted, "offscreen") == 0 || SDL_strcasecmp(wanted, "dummy") == 0);
}

// What X11 is for, said when there is none: Wayland desktops run X11 programs through Xwayland.
constexpr const char* X11_NEEDED = "the window needs an X11 display, which Wayland desktops "
                                   "offer through Xwayland";

x11::WindowState* x11StateOf(unsigned long id);

bool startVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        return true;
    }
    const char* display = SDL_getenv("DISPLAY");
    if (!invisibleDriverAsked()) {
        // The window's outer size and place, its fixed frame and its class are X11's to give;
        // SDL's Wayland driver has none of them (and crashes on a compositor with no seat), so
        // X11 it is, whatever SDL_VIDEODRIVER says.
        if (!display) {
            setError("no display could be opened (DISPLAY is not set; %s)", X11_NEEDED);
            return false;
        }
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    }
    // Ctrl+C and friends keep the system's default action.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started != 0) {
        if (display) {
            // Set, but nothing answered there: name it, since the usual cause is a stale value.
            setError("no display could be opened (none at DISPLAY=%s; %s)", display,
                     SDL_GetError());
        } else {
            setError("no display could be opened (%s)", SDL_GetError());
        }
        return false;
    }
    SDL_StopTextInput(); // characters come from translateMessage, not from an input method
    x11::start(x11StateOf);
    return true;
}

void stopVideoIfUnused() {
    for (PlatformWindow* window : layer.windows) {
        if (window) {
            return;
        }
    }
    x11::stop();
    SDL_Quit();
}

x11::WindowState* x11StateOf(unsigned long id) {
    for (PlatformWindow* window : layer.windows) {
        if (window && window->x11.watched &&
            (window->x11.id == id || x11::isAround(window->x11.fit, id))) {
            return &window->x11;
        }
    }
    return nullptr;
}

const ClassEntry* findClass(const char* name) {
    for (int i = 0; i < layer.classCount; ++i) {
        if (std::strcmp(layer.classes[i].name.data(), name) == 0) {
            return &layer.classes[i];
        }
    }
    return nullptr;
}

x11::WindowPlan planOf(const PlatformWindow* window) {
    return x11::WindowPlan{window->x,
                           window->y,
                           window->width,
                           window->height,
                           (window->style & (STYLE_BORDER | STYLE_DLGFRAME)) != 0,
                           (window->style & STYLE_RESIZABLE) != 0,
                           window->windowClass->name};
}

PlatformWindow* windowOf(Uint32 windowId) {
    for (PlatformWindow* window : layer.windows) {
        if (window && window->native && SDL_GetWindowID(window->native) == windowId) {
            return window;
        }
    }
    return nullptr;
}

// The window a key goes to: the one with the keyboard focus, as SDL says. SDL also delivers keys
// sent to a window while none has the focus (as xdotool sends them), naming no window: they go
// to the one window there is.
PlatformWindow* keyWindowOf(Uint32 windowId) {
    if (windowId != 0) {
        return windowOf(windowId);
    }
    PlatformWindow* only = nullptr;
    for (PlatformWindow* window : layer.windows) {
        if (window && window->native) {
            if (only) {
                return nullptr;
            }
            only = window;
        }
    }
    return only;
}

MessageParam keyCodeOf(SDL_Keycode key) {
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return KEY_F1 + static_cast<MessageParam>(key - SDLK_F1);
    }
    if (key > 0 && key < 0x7F) {
        return static_cast<MessageParam>(key); // Escape, Return, Tab, Backspace and characters
    }
    return KEY_OTHER;
}

// Turns one event of the window system into a message; false for events that make none.
bool translateEvent(const SDL_Event& event, Message* message) {
    *message = Message{};
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        if (event.type == SDL_KEYDOWN) {
            message->id = alt ? MSG_SYSKEYDOWN : MSG_KEYDOWN;
        } else {
            message->id = alt ? MSG_SYSKEYUP : MSG_KEYUP;
        }
        message->window = keyWindowOf(event.key.windowID);
        message->wParam = keyCodeOf(event.key.keysym.sym);
        message->lParam = event.key.repeat ? 1 : 0;
        return message->window != nullptr;
    }
    case SDL_MOUSEMOTION:
        message->id = MSG_MOUSEMOVE;
        message->window = windowOf(event.motion.windowID);
        message->lParam = (static_cast<MessageParam>(event.motion.x) & 0xFFFF) |
                          ((static_cast<MessageParam>(event.motion.y) & 0xFFFF) << 16);
        return message->window != nullptr;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        message->id = MSG_MOUSEBUTTON;
        message->window = windowOf(event.button.windowID);
        message->wParam = event.button.button;
        message->lParam = event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
        return message->window != nullptr;
    case SDL_WINDOWEVENT:
        message->window = windowOf(event.window.windowID);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            message->id = MSG_CLOSE;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            message->id = MSG_PAINT;
            break;
        case SDL_WINDOWEVENT_MOVED:
            message->id = MSG_MOVE;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            message->id = MSG_FOCUS;
            message->wParam = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
            break;
        default:
            return false;
        }
        return message->window != nullptr;
    default:
        // SDL_QUIT among them: a close request arrives as the window's own MSG_CLOSE.
        return false;
    }
}

bool post(const Message& message) {
    if (layer.postedCount == MAX_POSTED) {
        return false;
    }
    layer.posted[(layer.postedHead + layer.postedCount) % MAX_POSTED] = message;
    ++layer.postedCount;
    return true;
}

} // namespace

namespace sdl {

void setError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(layer.errorText.data(), layer.errorText.size(), format, args);
    va_end(args);
}

bool makeNative(PlatformWindow* window, const PixelFormatRequest* format) {
    const x11::WindowPlan plan = planOf(window);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (format) {
        flags |= SDL_WINDOW_OPENGL;
    }
    if (plan.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if (!plan.framed) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    const x11::VisualChoice visual =
        format ? x11::chooseWindowVisual(x11::FormatRequest{
                     format->colorBits, format->alphaBits, format->depthBits, format->stencilBits,
                     format->accumBits, (format->flags & PF_DOUBLEBUFFER) != 0})
               : x11::VisualChoice{0, false};
    if (visual.id != 0) {
        std::array<char, 32> id{};
        std::snprintf(id.data(), id.size(), "0x%lx", visual.id);
        SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id.data());
    }
    window->native =
        SDL_CreateWindow(window->title.data(), plan.x, plan.y, plan.width, plan.height, flags);
    SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    window->fillsAlpha = visual.unaskedAlpha;
    if (!window->native) {
        // SDL says nothing when the X server had no visual for it.
        const char* why = SDL_GetError();
        setError("%s", why[0] != '\0' ? why : "SDL could not make the window");
        return false;
    }
    return true;
}

bool show(PlatformWindow* window) {
    x11::prepareWindow(&window->x11, window->native, planOf(window));
    if (window->x11.lost) {
        setError("the window was destroyed by another X client");
        return false;
    }
    SDL_ShowWindow(window->native);
    return true;
}

void dropNative(PlatformWindow* window) {
    if (window->native) {
        x11::destroyWindow(&window->x11, window->native);
        window->native = nullptr;
    }
}

} // namespace sdl

bool openStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open takes the lowest free descriptor, which is this one, as those below are open.
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
            setError("cannot open /dev/null in place of a closed standard stream (%s)",
                     std::strerror(errno));
            return false;
        }
    }
    return true;
}

// SDL has no stock objects: its windows show the system's icon and arrow, and the first frame
// covers the client area. Each stock object is a token of its own, so that a class can name it.
IconHandle loadStockIcon(StockIcon /*icon*/) {
    static char applicationIcon;
    return reinterpret_cast<IconHandle>(&applicationIcon);
}

CursorHandle loadStockCursor(StockCursor /*cursor*/) {
    static char arrow;
    return reinterpret_cast<CursorHandle>(&arrow);
}

BrushHandle getStockBrush(StockBrush /*brush*/) {
    static char black;
    return reinterpret_cast<BrushHandle>(&black);
}

bool registerWindowClass(const WindowClass& windowClass) {
    if (!windowClass.name || !windowClass.proc || findClass(windowClass.name)) {
        setError("the window class is incomplete or already registered");
        return false;
    }
    if (layer.classCount == MAX_CLASSES ||
        std::strlen(windowClass.name) >= sizeof(ClassEntry::name)) {
        setError("no room for the window class");
        return false;
    }
    ClassEntry& entry = layer.classes[layer.classCount++];
    std::snprintf(entry.name.data(), entry.name.size(), "%s", windowClass.name);
    entry.windowClass = windowClass;
    entry.windowClass.name = entry.name.data();
    return true;
}

WindowHandle createWindow(const char* className, const char* title, std::uint32_t style, int x,
                          int y, int width, int height) {
    const ClassEntry* entry = findClass(className);
    if (!entry) {
        setError("no window class named '%s'", className);
        return nullptr;
    }
    int slot = 0;
    while (slot < MAX_WINDOWS && layer.windows[slot]) {
        ++slot;
    }
    if (slot == MAX_WINDOWS) {
        setError("too many windows");
        return nullptr;
    }
    if (!startVideo()) {
        return nullptr;
    }
    auto* window = new PlatformWindow{};
    window->windowClass = &entry->windowClass;
    std::snprintf(window->title.data(), window->title.size(), "%s", title ? title : "");
    window->style = style;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->deviceContext.window = window;
    layer.windows[slot] = window;
    window->windowClass->proc(window, MSG_CREATE, 0, 0);
    return window;
}

void destroyWindow(WindowHandle window) {
    if (!window) {
        return;
    }
    window->windowClass->proc(window, MSG_DESTROY, 0, 0);
    dropNative(window);
    for (PlatformWindow*& slot : layer.windows) {
        if (slot == window) {
            slot = nullptr;
        }
    }
    // Drop what is still posted to it, so that no message outlives its window.
    for (int i = 0; i < layer.postedCount; ++i) {
        Message& message = layer.posted[(layer.postedHead + i) % MAX_POSTED];
        if (message.window == window) {
            message.id = MSG_NONE;
        }
    }
    delete window;
    stopVideoIfUnused();
}

bool peekMessage(Message* message) {
    while (layer.postedCount > 0) {
        *message = layer.posted[layer.postedHead];
        layer.postedHead = (layer.postedHead + 1) % MAX_POSTED;
        --layer.postedCount;
        if (message->id != MSG_NONE) {
            return true;
        }
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        x11::takeEvents();
        for (PlatformWindow* window : layer.windows) {
            if (window && !window->native && makeNative(window, nullptr)) {
                show(window); // a window whose device context never got a format
            }
            if (window && window->native) {
                x11::settleWindow(&window->x11);
            }
            if (window && window->native && window->x11.lost && !window->lostTold) {
                // Nothing is left to draw in or to take input from: the run ends, as a failure.
                window->lostTold = true;
                setError("the window was destroyed by another X client");
                if (!layer.quitPending) {
                    postQuitMessage(1);
                }
            }
        }
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (translateEvent(event, message)) {
                return true;
            }
        }
    }
    if (layer.quitPending) {
        layer.quitPending = false;
        *message = Message{nullptr, MSG_QUIT, static_cast<MessageParam>(layer.quitCode), 0};
        return true;
    }
    return false;
}

void translateMessage(const Message* message) {
    if (message->id != MSG_KEYDOWN || message->wParam >= 0x7F) {
        return;
    }
    post(Message{message->window, MSG_CHAR, message->wParam, 0});
}

MessageResult dispatchMessage(const Message* message) {
    if (!message->window) {
        return 0;
    }
    return message->window->windowClass->proc(message->window, message->id, message->wParam,
                                              message->lParam);
}

MessageResult defaultWindowProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                                MessageParam /*lParam*/) {
    if (message == MSG_SYSKEYDOWN && wParam == KEY_F4 && window) {
        return window->windowClass->proc(window, MSG_CLOSE, 0, 0);
    }
    return 0; // paint needs nothing: SDL keeps no invalid region that could hold the queue up
}

void postQuitMessage(int exitCode) {
    layer.quitPending = true;
    layer.quitCode = exitCode;
}

void sleepMilliseconds(unsigned milliseconds) {
    SDL_Delay(milliseconds);
}

const char* lastPlatformError() {
    return layer.errorText.data();
}
