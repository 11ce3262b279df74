// The X error handler of the connection, and the traps that keep errors for a request's caller.
#include "platform/x11_errors.h"

#include <X11/Xlib.h>
#include <array>
#include <cstdio>

namespace x11 {
namespace {

// An X error as the handler keeps it; described only later, as describing makes requests.
struct Refusal {
    bool kept;
    int errorCode, requestCode, minorCode;
};

struct Errors {
    Display* display;
    WindowGoneCheck windowGone;
    int glxErrorBase; // the GLX extension's first error code; -1 without GLX
    XErrorHandler previous;
    bool installed;
    ErrorTrap* armed;    // the innermost trap
    int othersMayBeGone; // how many OthersMayBeGone live
    Refusal unexpected;
};
Errors errors{};

// GLX's errors that say its drawable, a window of ours, names nothing (glxproto.h's
// GLXBadDrawable and GLXBadWindow).
constexpr int GLX_BAD_DRAWABLE = 2;
constexpr int GLX_BAD_WINDOW = 12;

void sync() {
    if (errors.display) {
        XSync(errors.display, False);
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

void describe(const Refusal& refusal, char* text, std::size_t size) {
    std::array<char, 128> request{};
    describeRequest(errors.display, refusal.requestCode, refusal.minorCode, request.data(),
                    request.size());
    std::array<char, 160> what{};
    XGetErrorText(errors.display, refusal.errorCode, what.data(), static_cast<int>(what.size()));
    std::snprintf(text, size, "the X server refused %s: %s", request.data(), what.data());
}

// Xlib calls this for every X error, from inside whatever call read it; it may make no request.
int onXError(Display* display, XErrorEvent* event) {
    if (display != errors.display) {
        return errors.previous ? errors.previous(display, event) : 0;
    }
    // These say the id names nothing: a window is gone.
    const int glxError = errors.glxErrorBase >= 0 ? event->error_code - errors.glxErrorBase : -1;
    const bool noSuchWindow = event->error_code == BadWindow || event->error_code == BadDrawable ||
                              glxError == GLX_BAD_DRAWABLE || glxError == GLX_BAD_WINDOW;
    if (noSuchWindow && errors.windowGone && errors.windowGone(event->resourceid)) {
        return 0;
    }
    if (noSuchWindow && errors.othersMayBeGone > 0) {
        return 0;
    }
    if (ErrorTrap* trap = errors.armed) {
        trap->keep(event->error_code, event->request_code, event->minor_code);
        return 0;
    }
    if (!errors.unexpected.kept) {
        errors.unexpected =
            Refusal{true, event->error_code, event->request_code, event->minor_code};
    }
    return 0;
}

} // namespace

void takeErrors(Display* display, WindowGoneCheck windowGone) {
    if (errors.installed) {
        return;
    }
    errors.display = display;
    errors.windowGone = windowGone;
    int opcode = 0, firstEvent = 0;
    if (!XQueryExtension(display, "GLX", &opcode, &firstEvent, &errors.glxErrorBase)) {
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

bool takeUnexpected(char* text, std::size_t size) {
    if (!errors.unexpected.kept) {
        return false;
    }
    describe(errors.unexpected, text, size);
    errors.unexpected = Refusal{};
    return true;
}

OthersMayBeGone::OthersMayBeGone() {
    ++errors.othersMayBeGone;
}

OthersMayBeGone::~OthersMayBeGone() {
    sync();
    --errors.othersMayBeGone;
}

ErrorTrap::ErrorTrap()
    : outer_(nullptr), trapped_(false), errorCode_(0), requestCode_(0), minorCode_(0) {
    // What is still unanswered belongs to whoever was armed before, or to no one.
    sync();
    outer_ = errors.armed;
    errors.armed = this;
}

ErrorTrap::~ErrorTrap() {
    // Traps end in the reverse order of arming, being scoped; the outer one takes over again.
    errors.armed = outer_;
}

void ErrorTrap::keep(int errorCode, int requestCode, int minorCode) {
    if (trapped_) {
        return;
    }
    trapped_ = true;
    errorCode_ = errorCode;
    requestCode_ = requestCode;
    minorCode_ = minorCode;
}

bool ErrorTrap::failed(char* text, std::size_t size) const {
    sync();
    if (!trapped_) {
        return false;
    }
    describe(Refusal{true, errorCode_, requestCode_, minorCode_}, text, size);
    return true;
}

} // namespace x11
