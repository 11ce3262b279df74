// The X11 backend's window classes and windows: each window an X window of its own, made with the
// visual of its device context's format and described to the window manager before it is shown.
#include "platform/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/x11_connection.h"
#include "platform/x11_errors.h"
#include "platform/x11_manager.h"

namespace {

// Keeps fixed tables of window classes and window records, and gives a record its X window in a
// separate step. createWindow only fills a record, enters it in the table and sends MSG_CREATE;
// its id stays 0 until makeWindow runs with a visual. unmakeWindow returns the record to that
// state, and destroyWindow removes the record as well. Events and X errors are matched to records
// by id through windowOf and markLost, so a record must stay in the table, with its id, until the
// server has answered the last request about it.
constexpr int MAX_CLASSES = 8;

// The class's name pointer is set to the array beside it, so an entry must not be copied or moved
// once registered; windows point into it too.
struct ClassEntry {
    WindowClass windowClass;
    std::array<char, 64> name;
};

struct Windows {
    std::array<ClassEntry, MAX_CLASSES> classes;
    int classCount;
    std::array<PlatformWindow*, x11::MAX_WINDOWS> windows;
    std::array<char, 512> errorText; // why the latest failed call failed
};
Windows state{};

// The stock objects: X has none of its own, so each is a token that a class can name, and the
// window made of the class takes what it stands for.
char applicationIcon, arrow, black;

// Gives a pointer into the table, which stays good because entries are never removed.
const ClassEntry* findClass(const char* name) {
    for (int i = 0; i < state.classCount; ++i) {
        if (std::strcmp(state.classes[i].name.data(), name) == 0) {
            return &state.classes[i];
        }
    }
    return nullptr;
}

// The window's name, its owner and its kind, and that it takes the close request and answers
// the manager's pings, for managers, pagers and tools such as xdotool --pid.
void describeToManager(Display* display, const PlatformWindow* window) {
    XStoreName(display, window->id, window->title.data());
    const auto* title = reinterpret_cast<const unsigned char*>(window->title.data());
    // The same bytes as XStoreName was given, now marked as UTF-8; the length leaves out the
    // terminating null.
    XChangeProperty(display, window->id, x11::atom(x11::NET_WM_NAME), x11::atom(x11::UTF8_STRING),
                    8, PropModeReplace, title, static_cast<int>(std::strlen(window->title.data())));
    // With WM_DELETE_WINDOW listed, a manager sends a message when the user closes the window,
    // instead of cutting the client's connection.
    std::array<Atom, 2> protocols = {x11::atom(x11::WM_DELETE_WINDOW), x11::atom(x11::NET_WM_PING)};
    XSetWMProtocols(display, window->id, protocols.data(), static_cast<int>(protocols.size()));
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, window->id, &hints);
    // Xlib reads properties of format 32 as an array of long, even where long has 64 bits, so the
    // pid is widened before its address is passed.
    const long pid = getpid();
    XChangeProperty(display, window->id, x11::atom(x11::NET_WM_PID), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // A process id means something only together with its host. A truncated host name may come
    // without a terminator, so the last byte is held back and stays zero.
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) == 0) {
        XChangeProperty(display, window->id, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host.data()),
                        static_cast<int>(std::strlen(host.data())));
    }
    const Atom normal = x11::atom(x11::NET_WM_WINDOW_TYPE_NORMAL);
    XChangeProperty(display, window->id, x11::atom(x11::NET_WM_WINDOW_TYPE), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
}

} // namespace

namespace x11 {

void unmakeWindow(PlatformWindow* window) {
    Display* display = x11::connection();
    XDestroyWindow(display, window->id);
    XFreeColormap(display, window->colormap);
    // The errors of destroying a window that is gone come while it is still known as ours.
    XSync(display, False);
    // From here windowOf and markLost pass the record over, and destroyWindow knows there is no X
    // window to destroy.
    window->id = 0;
    window->colormap = 0;
    window->lost = false;
    window->drawnIn = false;
    window->config = nullptr;
    window->fit = x11::FrameFit{};
}

// A text longer than 511 characters is cut short, and each call replaces the text before it.
void setError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(state.errorText.data(), state.errorText.size(), format, args);
    va_end(args);
}

std::array<PlatformWindow*, MAX_WINDOWS>& windows() {
    return state.windows;
}

bool anyWindow() {
    for (const PlatformWindow* window : state.windows) {
        if (window) {
            return true;
        }
    }
    return false;
}

PlatformWindow* windowOf(Window id) {
    for (PlatformWindow* window : state.windows) {
        // Records without an X window are skipped first, so an id of 0 matches none of them.
        if (window && window->id != 0 && (window->id == id || isAround(window->fit, id))) {
            return window;
        }
    }
    return nullptr;
}

bool markLost(unsigned long id) {
    for (PlatformWindow* window : state.windows) {
        // Only the window's own id counts here, unlike in windowOf: the loss of a manager's frame
        // around it is not the loss of the window.
        if (window && window->id != 0 && window->id == id) {
            // A loss that has already ended the run is passed on without a text, so it is not
            // reported twice.
            if (window->drawnIn) {
                endRun(window->lostTold ? nullptr : "the window was destroyed by another X client");
            }
            window->lost = true;
            return true;
        }
    }
    return false;
}

WindowPlan planOf(const PlatformWindow* window) {
    return WindowPlan{window->x,
                      window->y,
                      window->width,
                      window->height,
                      (window->style & (STYLE_BORDER | STYLE_DLGFRAME)) != 0,
                      (window->style & STYLE_RESIZABLE) != 0,
                      window->windowClass->name};
}

// Without a visual the window takes the screen's default visual and depth, and its config stays
// null.
bool makeWindow(PlatformWindow* window, const VisualChoice* visual) {
    Display* display = connection();
    Visual* chosen = visual ? visual->visual : DefaultVisual(display, screen());
    const int depth = visual ? visual->depth : DefaultDepth(display, screen());
    XSetWindowAttributes attributes{};
    unsigned long mask = CWColormap | CWBorderPixel | CWEventMask;
    // A window whose visual or depth differs from the root's cannot inherit the root's colormap or
    // border, and the server would refuse it with BadMatch. Both are therefore always given.
    window->colormap = XCreateColormap(display, root(), chosen, AllocNone);
    attributes.colormap = window->colormap;
    attributes.border_pixel = 0;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask |
                            PropertyChangeMask | FocusChangeMask;
    // Stock objects are compared by address; a class with another background gets none, and the
    // server then leaves the window's new areas unpainted.
    if (window->windowClass->background == getStockBrush(BRUSH_BLACK)) {
        // The colour bits are zero and all others set: 0xFF000000 at depth 32 with 24 colour bits,
        // 0 at depth 24.
        attributes.background_pixel = x11::alphaMask(chosen, depth); // opaque black
        mask |= CWBackPixel;
    }
    Cursor cursor = 0;
    if (window->windowClass->cursor == loadStockCursor(CURSOR_ARROW)) {
        cursor = XCreateFontCursor(display, XC_left_ptr);
        attributes.cursor = cursor;
        mask |= CWCursor;
    }
    window->id = XCreateWindow(
        display, root(), window->x, window->y, static_cast<unsigned>(window->width),
        static_cast<unsigned>(window->height), 0, depth, InputOutput, chosen, mask, &attributes);
    if (cursor != 0) {
        XFreeCursor(display, cursor); // the window keeps it
    }
    window->config = visual ? visual->config : nullptr;
    window->fillsAlpha = visual && visual->unaskedAlpha;
    describeToManager(display, window);
    describeWindow(display, window->id, planOf(window), &window->fit);
    // Asked of the server itself: the news of a destruction during the wait may not be read yet.
    XWindowAttributes attributesNow;
    // XCreateWindow returns an id picked on the client's side before the server has agreed, so
    // this round trip also finds a window the server refused. One that markLost has already marked
    // needs no asking.
    if (!window->lost && !XGetWindowAttributes(display, window->id, &attributesNow)) {
        window->lost = true;
    }
    if (window->lost) {
        setError("the window was destroyed by another X client");
        unmakeWindow(window);
        return false;
    }
    XMapWindow(display, window->id);
    // Mapped once the server has done it, where no manager runs; a manager maps it in its turn.
    XSync(display, False);
    return true;
}

} // namespace x11

using x11::setError;

// The icon named makes no difference: one token serves for all, to be compared but never read
// through as an icon.
IconHandle loadStockIcon(StockIcon /*icon*/) {
    return reinterpret_cast<IconHandle>(&applicationIcon);
}

// The same address on each call, which lets makeWindow recognise the arrow by comparing handles.
CursorHandle loadStockCursor(StockCursor /*cursor*/) {
    return reinterpret_cast<CursorHandle>(&arrow);
}

BrushHandle getStockBrush(StockBrush /*brush*/) {
    return reinterpret_cast<BrushHandle>(&black);
}

bool registerWindowClass(const WindowClass& windowClass) {
    if (!windowClass.name || !windowClass.proc || findClass(windowClass.name)) {
        setError("the window class is incomplete or already registered");
        return false;
    }
    // A name may have at most 63 characters, leaving one byte for the terminator, so the copy
    // below is never cut short.
    if (state.classCount == MAX_CLASSES ||
        std::strlen(windowClass.name) >= sizeof(ClassEntry::name)) {
        setError("no room for the window class");
        return false;
    }
    ClassEntry& entry = state.classes[state.classCount++];
    std::snprintf(entry.name.data(), entry.name.size(), "%s", windowClass.name);
    entry.windowClass = windowClass;
    // Points the class at the entry's own copy, so the caller's string need not outlive the call.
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
    // The search for a free slot comes before the connection is opened, so a full table fails
    // without touching X.
    while (slot < x11::MAX_WINDOWS && state.windows[slot]) {
        ++slot;
    }
    if (slot == x11::MAX_WINDOWS) {
        setError("too many windows");
        return nullptr;
    }
    if (!x11::openConnection()) {
        return nullptr;
    }
    // Zeroed, so the id is 0 and the device context has no format yet.
    auto* window = new PlatformWindow{};
    window->windowClass = &entry->windowClass;
    std::snprintf(window->title.data(), window->title.size(), "%s", title ? title : "");
    window->style = style;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->deviceContext.window = window;
    // Entered before MSG_CREATE, so that whatever the class's procedure calls can already find the
    // window in the table.
    state.windows[slot] = window;
    window->windowClass->proc(window, MSG_CREATE, 0, 0);
    return window;
}

void destroyWindow(WindowHandle window) {
    if (!window) {
        return;
    }
    // The procedure hears of the end first, while the record and any X window are still whole.
    window->windowClass->proc(window, MSG_DESTROY, 0, 0);
    if (window->id != 0) {
        x11::unmakeWindow(window);
    }
    for (PlatformWindow*& slot : state.windows) {
        if (slot == window) {
            slot = nullptr;
        }
    }
    // After MSG_DESTROY, so that messages the procedure posts while handling it are dropped too,
    // and before the delete, which would leave them pointing at freed memory.
    x11::forgetMessagesOf(window);
    delete window;
    // Last, once the slot is empty and anyWindow no longer counts this window.
    x11::closeConnectionIfUnused();
}

// Points to the shared buffer, so the next failure overwrites what the caller holds. A success
// does not clear it, and it is empty until something has failed.
const char* lastPlatformError() {
    return state.errorText.data();
}
