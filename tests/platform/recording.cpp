/*
 * Records what a window procedure is sent and pumps the platform queue, so that tests can check
 * both. A dispatched message reaches recordingProc, which appends it to the shared list that
 * pumpUntil searches; takeUntil instead returns messages straight off the queue, undispatched. The
 * fixture's window ends in closeWindow or, failing that, in TearDown.
 */
#include "recording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/gl_context.h"
#include "app/window.h"

std::vector<Received> received;
std::string during;
bool paintHandledHere = false;

MessageResult recordingProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                            MessageParam lParam) {
    // Noted before it is handled, so messages the default procedure sends in turn come after the
    // one that caused them.
    received.push_back(Received{window, message, wParam, lParam, during});
    switch (message) {
    case MSG_CREATE:
    case MSG_DESTROY:
    case MSG_CLOSE:
        return 0;
    case MSG_PAINT:
        if (paintHandledHere) {
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultWindowProc(window, message, wParam, lParam);
}

bool registerRecordingClass() {
    // The static registers once per process; later calls repeat the first result, since a second
    // registration of the name would be refused.
    static const bool registered = registerWindowClass(WindowClass{
        CLASS_OWN_DEVICE_CONTEXT, recordingProc, RECORDING_CLASS, loadStockIcon(ICON_APPLICATION),
        loadStockCursor(CURSOR_ARROW), getStockBrush(BRUSH_BLACK)});
    return registered;
}

std::vector<Message> takeUntil(const std::function<bool(const Message&)>& done) {
    std::vector<Message> taken;
    Message message{};
    for (int poll = 0; poll < MAX_POLLS; ++poll) {
        if (!peekMessage(&message)) {
            sleepMilliseconds(1);
            continue;
        }
        taken.push_back(message);
        if (done(message)) {
            return taken;
        }
    }
    ADD_FAILURE() << "the awaited message never came";
    return taken;
}

namespace {

void translateAndDispatch(const Message& message) {
    if (message.id != MSG_QUIT) {
        translateMessage(&message);
        dispatchMessage(&message);
    }
}

} // namespace

bool pumpUntil(const std::function<bool(const Received&)>& done) {
    Message message{};
    // Starts at 0, so entries recorded before the call also count; clear the list first to await a
    // new one.
    std::size_t seen = 0;
    for (int poll = 0; poll < MAX_POLLS; ++poll) {
        for (; seen < received.size(); ++seen) {
            if (done(received[seen])) {
                return true;
            }
        }
        if (!peekMessage(&message)) {
            sleepMilliseconds(1);
        } else {
            translateAndDispatch(message);
        }
    }
    return false;
}

bool drain() {
    Message message{};
    // Never waits: the first empty peek ends it. False means the limit was reached, as when
    // paintHandledHere keeps a paint request pending.
    for (int taken = 0; taken < MAX_POLLS; ++taken) {
        if (!peekMessage(&message)) {
            return true;
        }
        translateAndDispatch(message);
    }
    return false;
}

std::string testTitle() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Pelmora ") + test->name() + " " + std::to_string(getpid());
}

void RecordingWindowTest::TearDown() {
    // Either handle is enough, as a test may hold a device context alone.
    if (renderContext_ || deviceContext_) {
        destroyGLContext(window_, deviceContext_, renderContext_);
    }
    if (window_) {
        destroyWindow(window_);
    }
    drain();
}

void RecordingWindowTest::createRecordingWindow(const std::string& title, bool bare) {
    window_ = createWindow(RECORDING_CLASS, title.c_str(), WINDOW_STYLE, WINDOW_LEFT, WINDOW_TOP,
                           WINDOW_WIDTH, WINDOW_HEIGHT);
    // A failed assertion leaves only this function; callers must check for it themselves.
    ASSERT_NE(window_, nullptr) << lastPlatformError();
    if (!bare) {
        ASSERT_TRUE(createGLContext(window_, &deviceContext_, &renderContext_))
            << lastPlatformError();
    }
}

void RecordingWindowTest::closeWindow() {
    destroyGLContext(window_, deviceContext_, renderContext_);
    destroyWindow(window_);
    // Cleared so that TearDown does not destroy them again.
    window_ = nullptr;
    deviceContext_ = nullptr;
    renderContext_ = nullptr;
}
