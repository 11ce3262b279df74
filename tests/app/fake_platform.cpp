/*
 * Answers the platform calls from memory, so that tests can script what a window system would
 * deliver and read back what was asked of it. Two objects carry it all: the State that tests set
 * and inspect, and a private registry that owns the classes and windows and holds the objects
 * behind the other handles. A message is taken by peekMessage from State's queues, may gain a CHAR
 * in translateMessage, and reaches the window's procedure through dispatchMessage. Start a test
 * with reset; handles to windows made before it dangle afterwards.
 */
#include "fake_platform.h"

#include <cstdio>
#include <cstring>
#include <memory>

struct PlatformDeviceContext {
    PlatformWindow* window;
};

struct PlatformWindow {
    WindowProc proc;
    // Part of the window, so its address serves as the handle and lasts exactly as long as the
    // window.
    PlatformDeviceContext deviceContext;
};

struct PlatformRenderContext {};
struct PlatformIcon {};
struct PlatformCursor {};
struct PlatformBrush {};

namespace {

struct Registry {
    std::vector<WindowClass> classes;
    // Held by pointer so that a window's address, which is its handle, stays the same when the
    // vector grows.
    std::vector<std::unique_ptr<PlatformWindow>> windows;
    PlatformRenderContext context;
    PlatformIcon icon;
    PlatformCursor cursor;
    PlatformBrush brush;
};

// Built on first use, because class_taken.cpp registers a class before main, when a
// namespace-scope object might not have been constructed yet.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Entry n names message id n, so the order must follow the MSG_ constants. A name left out would
// leave a null pointer at the end, which describe would turn into a string.
constexpr std::array<const char*, MSG_SYSTEM + 1> MESSAGE_NAMES = {
    "NONE",  "CREATE",     "DESTROY",  "CLOSE", "PAINT", "KEYDOWN",
    "KEYUP", "SYSKEYDOWN", "SYSKEYUP", "CHAR",  "QUIT",  "SYSTEM",
};

void log(std::string line) {
    fake::state().log.push_back(std::move(line));
}

// Answers "window" just while exactly one window exists; with two, even the first is logged as
// "other-window".
std::string nameOf(WindowHandle window) {
    if (!window) {
        return "null";
    }
    return registry().windows.size() == 1 && registry().windows[0].get() == window ? "window"
                                                                                   : "other-window";
}

std::string nameOf(DeviceContextHandle deviceContext) {
    if (!deviceContext) {
        return "null";
    }
    return registry().windows.size() == 1 && &registry().windows[0]->deviceContext == deviceContext
               ? "dc"
               : "other-dc";
}

std::string nameOf(RenderContextHandle context) {
    if (!context) {
        return "null";
    }
    return context == &registry().context ? "context" : "other-context";
}

// A failure does not use up failAt: the step keeps failing until a test changes it or calls reset.
bool failing(fake::Fail step) {
    return fake::state().failAt == step;
}

} // namespace

namespace fake {

State& state() {
    static State instance;
    return instance;
}

void reset() {
    state() = State{};
    // The context, icon, cursor and brush are left in place, so their handles stay valid across
    // resets.
    registry().classes.clear();
    registry().windows.clear();
}

// Null under Fail::WINDOW. The procedure already receives MSG_CREATE during this call. Without a
// reset in between, a second call has its class refused, and its window runs the first call's
// procedure.
WindowHandle makeWindow(WindowProc proc) {
    WindowClass windowClass{};
    windowClass.proc = proc;
    windowClass.name = "TestClass";
    registerWindowClass(windowClass);
    return createWindow("TestClass", "Test", 0, 0, 0, 640, 480);
}

IconHandle stockIcon() {
    return &registry().icon;
}

CursorHandle stockCursor() {
    return &registry().cursor;
}

BrushHandle stockBrush() {
    return &registry().brush;
}

std::string describe(const Message& message) {
    const std::string name =
        message.id < MESSAGE_NAMES.size() ? MESSAGE_NAMES[message.id] : std::to_string(message.id);
    return name + ":" + std::to_string(message.wParam);
}

} // namespace fake

bool openStandardStreams() {
    log("open-streams");
    return true;
}

IconHandle loadStockIcon(StockIcon icon) {
    log(icon == ICON_APPLICATION ? "icon application" : "icon " + std::to_string(icon));
    return fake::stockIcon();
}

CursorHandle loadStockCursor(StockCursor cursor) {
    log(cursor == CURSOR_ARROW ? "cursor arrow" : "cursor " + std::to_string(cursor));
    return fake::stockCursor();
}

BrushHandle getStockBrush(StockBrush brush) {
    log(brush == BRUSH_BLACK ? "brush black" : "brush " + std::to_string(brush));
    return fake::stockBrush();
}

bool registerWindowClass(const WindowClass& windowClass) {
    log(std::string("register ") + windowClass.name);
    // Recorded ahead of the duplicate check, so a refused class shows up here too.
    fake::state().classes.push_back(windowClass);
    for (const WindowClass& known : registry().classes) {
        if (std::strcmp(known.name, windowClass.name) == 0) {
            return false;
        }
    }
    registry().classes.push_back(windowClass);
    return true;
}

WindowHandle createWindow(const char* className, const char* title, std::uint32_t style, int x,
                          int y, int width, int height) {
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "create-window %s %s %#x %d %d %d %d", className, title,
                  static_cast<unsigned>(style), x, y, width, height);
    log(text.data());
    if (failing(fake::Fail::WINDOW)) {
        return nullptr;
    }
    for (const WindowClass& known : registry().classes) {
        if (std::strcmp(known.name, className) == 0) {
            auto window = std::make_unique<PlatformWindow>();
            window->proc = known.proc;
            window->deviceContext.window = window.get();
            WindowHandle handle = window.get();
            // Stored before MSG_CREATE goes out, so that calls the procedure makes with the handle
            // are logged under its name.
            registry().windows.push_back(std::move(window));
            handle->proc(handle, MSG_CREATE, 0, 0);
            return handle;
        }
    }
    return nullptr;
}

void destroyWindow(WindowHandle window) {
    log("destroy-window " + nameOf(window));
    // The window stays in the registry until reset, so later calls with its handle still find and
    // name it.
    window->proc(window, MSG_DESTROY, 0, 0);
}

// Tries posted messages, then the script, then a pending quit, and leaves *message untouched when
// it returns false. A quit thus waits behind what is queued: with PAINT scripted and a quit
// posted, the first poll gives PAINT and the second QUIT.
bool peekMessage(Message* message) {
    fake::State& state = fake::state();
    std::optional<Message> taken;
    if (!state.posted.empty()) {
        taken = state.posted.front();
        state.posted.pop_front();
    } else if (!state.script.empty() && state.script.front()) {
        taken = state.script.front();
        state.script.pop_front();
    } else {
        if (!state.script.empty()) {
            state.script.pop_front(); // the window system had nothing at this poll
        }
        if (state.quitPending) {
            state.quitPending = false;
            taken = Message{nullptr, MSG_QUIT, static_cast<MessageParam>(state.quitCode), 0};
        } else if (state.script.empty() && ++state.idlePolls >= fake::RUNAWAY_POLLS) {
            // Polls count as idle only once the script is used up: 999 in a row answer false and
            // the 1000th lands here.
            log("runaway");
            taken = Message{nullptr, MSG_QUIT, static_cast<MessageParam>(fake::RUNAWAY_CODE), 0};
        }
    }
    if (!taken) {
        log("peek none");
        return false;
    }
    state.idlePolls = 0;
    *message = *taken;
    log("peek " + fake::describe(*message));
    return true;
}

void translateMessage(const Message* message) {
    log("translate " + fake::describe(*message));
    // The CHAR goes to posted, so the next poll takes it ahead of the script: KEYDOWN 97 is
    // followed by CHAR 97.
    if (message->id == MSG_KEYDOWN && message->wParam < 0x7F) {
        fake::state().posted.push_back(Message{message->window, MSG_CHAR, message->wParam, 0});
    }
}

MessageResult dispatchMessage(const Message* message) {
    log("dispatch " + fake::describe(*message));
    // The quits that peekMessage makes carry no window, so there is no procedure to run.
    if (!message->window) {
        return 0;
    }
    return message->window->proc(message->window, message->id, message->wParam, message->lParam);
}

MessageResult defaultWindowProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                                MessageParam lParam) {
    log("default " + fake::describe(Message{window, message, wParam, lParam}) + ":" +
        std::to_string(lParam));
    fake::state().defaultWindow = window;
    return fake::state().defaultResult;
}

// Queues nothing, just marks the quit for peekMessage; a second call before it is taken replaces
// the code.
void postQuitMessage(int exitCode) {
    log("post-quit " + std::to_string(exitCode));
    fake::state().quitPending = true;
    fake::state().quitCode = exitCode;
}

DeviceContextHandle getDeviceContext(WindowHandle window) {
    log("get-dc " + nameOf(window));
    return failing(fake::Fail::DEVICE_CONTEXT) || !window ? nullptr : &window->deviceContext;
}

int choosePixelFormat(DeviceContextHandle deviceContext, const PixelFormatRequest* request) {
    log("choose " + nameOf(deviceContext));
    // Kept even when the step fails. A choose followed by a set leaves two entries, which a test
    // can compare.
    fake::state().requests.push_back(*request);
    return failing(fake::Fail::CHOOSE) ? 0 : fake::FORMAT_INDEX;
}

bool setPixelFormat(DeviceContextHandle deviceContext, int formatIndex,
                    const PixelFormatRequest* request) {
    log("set " + nameOf(deviceContext) + " " + std::to_string(formatIndex));
    fake::state().requests.push_back(*request);
    return !failing(fake::Fail::SET);
}

RenderContextHandle createRenderContext(DeviceContextHandle deviceContext) {
    log("create-context " + nameOf(deviceContext));
    // There is one context, so a second call returns the same handle.
    return failing(fake::Fail::CREATE) ? nullptr : &registry().context;
}

bool makeRenderContextCurrent(DeviceContextHandle deviceContext, RenderContextHandle context) {
    log("make-current " + nameOf(deviceContext) + " " + nameOf(context));
    // Letting go of the context by passing null succeeds even under Fail::CURRENT.
    return !(context && failing(fake::Fail::CURRENT));
}

void deleteRenderContext(RenderContextHandle context) {
    log("delete " + nameOf(context));
}

void releaseDeviceContext(WindowHandle window, DeviceContextHandle deviceContext) {
    log("release " + nameOf(window) + " " + nameOf(deviceContext));
}

void swapBuffers(DeviceContextHandle deviceContext) {
    log("swap " + nameOf(deviceContext));
}

void sleepMilliseconds(unsigned milliseconds) {
    log("sleep " + std::to_string(milliseconds));
}

const char* lastPlatformError() {
    return "stand-in failure";
}

void setLostHandler(LostHandler /*handler*/) {
    // The stand-in's window system never goes away.
}
