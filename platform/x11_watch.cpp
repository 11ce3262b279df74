// The watching connection: opened beside SDL's, it sees our windows' structure and properties
// change, and hands each event to what it concerns.
#include "platform/x11_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/x11_errors.h"

namespace x11 {
namespace {

struct Watch {
    Display* display; // null when SDL does not run on X11
    WindowFinder find;
    bool someLost; // a window of ours was destroyed by another client: the run is ending
};
Watch watch{};

void markLost(WindowState* state) {
    state->lost = true;
    watch.someLost = true;
}

// Whether the id names one of our windows that is gone, marking it lost, or a window of the
// manager's around one of ours (SDL asks of the window's parent as it moves, too). Once one of
// ours is gone, SDL goes on asking of what its failed questions about it left (no window at all,
// or whatever its unanswered query held): those stay quiet too, as the run ends.
bool markGone(unsigned long id) {
    WindowState* state = watch.find && id != 0 ? watch.find(id) : nullptr;
    if (!state || !state->watched) {
        return watch.someLost;
    }
    if (state->id == id) {
        markLost(state);
    }
    return true;
}

// Events of our windows and of the frame windows around them.
void handle(const XEvent& event) {
    WindowState* state = watch.find(event.xany.window);
    if (!state || !state->watched || state->lost) {
        return;
    }
    if (event.type == DestroyNotify && event.xdestroywindow.window == state->id) {
        markLost(state);
        return;
    }
    followFrame(watch.display, state->id, state->plan, &state->fit, event);
}

} // namespace

void start(WindowFinder find) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (watch.display || !driver || SDL_strcmp(driver, "x11") != 0) {
        return;
    }
    watch.display = XOpenDisplay(nullptr);
    if (!watch.display) {
        return; // then SDL alone: no frame fitting, and Xlib's own word on every X error
    }
    watch.find = find;
    startFrames(watch.display);
    // After SDL's video start, so that SDL's handler, which ours passes on to, is in place.
    takeErrors(watch.display, markGone);
}

void stop() {
    if (!watch.display) {
        return;
    }
    // Our requests' errors, if any, come while our handler is still there to keep them quiet.
    XSync(watch.display, False);
    giveErrorsBack();
    XCloseDisplay(watch.display);
    watch = Watch{};
}

Native nativeOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return Native{nullptr, 0};
    }
    return Native{info.info.x11.display, info.info.x11.window};
}

VisualChoice chooseWindowVisual(const FormatRequest& request) {
    return watch.display ? chooseVisual(watch.display, request) : VisualChoice{0, false};
}

void prepareWindow(WindowState* state, SDL_Window* window, const WindowPlan& plan) {
    const Native native = nativeOf(window);
    if (!watch.display || !native.display) {
        return;
    }
    *state = WindowState{true, native.id, native.display, plan, FrameFit{}, false};
    setSdlConnection(native.display);
    // The window must exist on the server before our connection speaks of it.
    XSync(native.display, False);
    XSelectInput(watch.display, native.id, StructureNotifyMask | PropertyChangeMask);
    describeWindow(watch.display, native.id, plan, &state->fit);
    // Asked of the server itself: the news of a destruction during the wait may not be read yet.
    XWindowAttributes attributes;
    if (!state->lost && !XGetWindowAttributes(watch.display, native.id, &attributes)) {
        markLost(state);
    }
}

void takeEvents() {
    if (!watch.display) {
        return;
    }
    while (XPending(watch.display) > 0) {
        XEvent event;
        XNextEvent(watch.display, &event);
        handle(event);
    }
}

void settleWindow(WindowState* state) {
    if (watch.display && state->watched && !state->lost) {
        settleFrame(watch.display, state->id, state->plan, &state->fit);
    }
}

void destroyWindow(WindowState* state, SDL_Window* window) {
    if (state->watched && watch.display) {
        // Our own requests about it answered while it is still known here.
        XSync(watch.display, False);
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0) {
            // SDL hides a shown window before it destroys it, and waits for the server to say
            // the window was unmapped. Of a window that is gone, even one destroyed a moment ago,
            // nothing more comes, so the news it waits for is put in its queue beforehand; a
            // window still there is unmapped all the same, and its own news comes too late to
            // matter.
            XEvent unmapped{};
            unmapped.xunmap.type = UnmapNotify;
            unmapped.xunmap.display = state->sdlDisplay;
            unmapped.xunmap.event = state->id;
            unmapped.xunmap.window = state->id;
            XPutBackEvent(state->sdlDisplay, &unmapped);
        }
    }
    SDL_DestroyWindow(window);
    if (!state->watched) {
        return;
    }
    // The errors of destroying a window that is gone arrive while it is still known here.
    XSync(state->sdlDisplay, False);
    *state = WindowState{};
    takeEvents(); // what is left of it, now of no window of ours
}

_XDisplay* watchingDisplay() {
    return watch.display;
}

} // namespace x11
