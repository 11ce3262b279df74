// The one X error handler of the process, and the traps that keep errors for a request's caller.
#include "platform/x11_errors.h"

#include <X11/Xlib.h>
#include <array>
#include <cstdio>

namespace x11 {
namespace {

struct Errors {
    Display* watching; // our own connection beside SDL's
    Display* sdl;      // SDL's connection, once known
    WindowGoneCheck windowGone;
    int glxErrorBase; // the GLX extension's first error code; -1 without GLX
    XErrorHandler previous;
    bool installed;
    ErrorTrap* armed;    // the innermost trap
    int othersMayBeGone; // how many OthersMayBeGone live
};
Errors errors{};

// GLX's errors that say its drawable, a window of ours, names nothing (glxproto.h's
// GLXBadDrawable and GLXBadWindow).
constexpr int GLX_BAD_DRAWABLE = 2;
constexpr int GLX_BAD_WINDOW = 12;

// Waits for the answers to every request so far on both connections; errors that come meanwhile
// reach the handler.
void syncAll() {
    if (errors.sdl) {
        XSync(errors.sdl, False);
    }
    if (errors.watching) {
        XSync(errors.watching, False);
    }
}

// The request's name as Xlib's error database gives it, such as X_GLXCreateContext.
void describeRequest(Display* display, int requestCode, int minorCode, char* text,
                     std::size_t size) {
    std::array<char, 96> key{};
    std::snprintf(key.data(), key.size(), "%d", requestCode);
    if (requestCode >= 128) { // an extension's: named by extension and minor code
        int count = 0;
        char** names = XListExtensions(display, &count);
        for (int i = 0; i < count; ++i) {
            int opcode = 0, firstEvent = 0, firstError = 0;
            if (XQueryExtension(display, names[i], &opcode, &firstEvent, &firstError) &&
                opcode == requestCode) {
                std::snprintf(key.data(), key.size(), "%s.%d", names[i], minorCode);
                break;
            }
        }
        if (names) {
            XFreeExtensionList(names);
        }
    }
    std::array<char, 128> fallback{};
    std::snprintf(fallback.data(), fallback.size(), "request %d.%d", requestCode, minorCode);
    XGetErrorDatabaseText(display, "XRequest", key.data(), fallback.data(), text,
                          static_cast<int>(size));
}

// Xlib calls this for every X error, on any connection, from inside whatever call read it; it
// may make no request.
int onXError(Display* display, XErrorEvent* event) {
    // These two say the id names nothing: one of our windows is gone, destroyed by someone else.
    const int glxError = errors.glxErrorBase >= 0 ? event->error_code - errors.glxErrorBase : -1;
    const bool noSuchWindow = event->error_code == BadWindow || event->error_code == BadDrawable ||
                              glxError == GLX_BAD_DRAWABLE || glxError == GLX_BAD_WINDOW;
    if (noSuchWindow && errors.windowGone && errors.windowGone(event->resourceid)) {
        return 0;
    }
    if (noSuchWindow && display == errors.watching && errors.othersMayBeGone > 0) {
        return 0;
    }
    if (ErrorTrap* trap = errors.armed) {
        trap->keep(display, event->error_code, event->request_code, event->minor_code);
        return 0;
    }
    return errors.previous ? errors.previous(display, event) : 0;
}

} // namespace

void takeErrors(Display* watching, WindowGoneCheck windowGone) {
    if (errors.installed) {
        return;
    }
    errors.watching = watching;
    errors.windowGone = windowGone;
    int opcode = 0, firstEvent = 0;
    errors.glxErrorBase = -1;
    if (!XQueryExtension(watching, "GLX", &opcode, &firstEvent, &errors.glxErrorBase)) {
        errors.glxErrorBase = -1;
    }
    errors.previous = XSetErrorHandler(onXError);
    errors.installed = true;
}

void giveErrorsBack() {
    if (errors.installed) {
        XSetErrorHandler(errors.previous);
    }
    errors = Errors{};
}

void setSdlConnection(Display* display) {
    errors.sdl = display;
}

OthersMayBeGone::OthersMayBeGone() {
    ++errors.othersMayBeGone;
}

OthersMayBeGone::~OthersMayBeGone() {
    if (errors.watching) {
        XSync(errors.watching, False);
    }
    --errors.othersMayBeGone;
}

ErrorTrap::ErrorTrap()
    : outer_(nullptr), trapped_(false), errorCode_(0), requestCode_(0), minorCode_(0),
      errorDisplay_(nullptr) {
    // What is still unanswered belongs to whoever was armed before, or to no one.
    syncAll();
    outer_ = errors.armed;
    errors.armed = this;
}

ErrorTrap::~ErrorTrap() {
    // Traps end in the reverse order of arming, being scoped; the outer one takes over again.
    errors.armed = outer_;
}

void ErrorTrap::keep(Display* display, int errorCode, int requestCode, int minorCode) {
    if (trapped_) {
        return;
    }
    trapped_ = true;
    errorCode_ = errorCode;
    requestCode_ = requestCode;
    minorCode_ = minorCode;
    errorDisplay_ = display;
}

bool ErrorTrap::failed(char* text, std::size_t size) const {
    syncAll();
    if (!trapped_) {
        return false;
    }
    std::array<char, 128> request{};
    describeRequest(errorDisplay_, requestCode_, minorCode_, request.data(), request.size());
    std::array<char, 160> what{};
    XGetErrorText(errorDisplay_, errorCode_, what.data(), static_cast<int>(what.size()));
    std::snprintf(text, size, "the X server refused %s: %s", request.data(), what.data());
    return true;
}

} // namespace x11
