// The platform layer's contract (platform.h), one suite for both backends: built with the X11
// backend it runs on a real X server (Xvfb, no window manager), built with the Win32 backend under
// Wine. The window system's real input goes in, and what the system itself says of our windows
// is read back, through backend.h; what only one backend has is in platform_test.cpp (X11) and
// platform_win32_test.cpp.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/gl_context.h"
#include "app/window.h"
#include "backend.h"
#include "platform/platform.h"
#include "recording.h"

namespace {

using backend::Key;

// The program's window: its place, size and style.
constexpr int LEFT = WINDOW_LEFT;
constexpr int TOP = WINDOW_TOP;
constexpr int WIDTH = WINDOW_WIDTH;
constexpr int HEIGHT = WINDOW_HEIGHT;
constexpr std::uint32_t STYLE = WINDOW_STYLE;

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

// Presses the keys in order and releases them in reverse, as a keyboard does a chord.
std::vector<backend::KeyEvent> chord(const std::vector<Key>& keys) {
    std::vector<backend::KeyEvent> events;
    for (Key key : keys) {
        events.push_back({key, true});
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        events.push_back({*key, false});
    }
    return events;
}

// The release of Space, typed after what a test looks at: everything before it has come by then.
bool isMarker(const Received& r) {
    return r.id == MSG_KEYUP && r.wParam == KEY_SPACE;
}

class Contract : public RecordingWindowTest {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(backend::ready(&why)) << why;
        ASSERT_TRUE(registerRecordingClass()) << lastPlatformError();
        received.clear();
        during.clear();
        paintHandledHere = false;
        title_ = testTitle();
    }

    // The window as the program makes it, shown, with nothing left in the queue.
    void openWindow() {
        ASSERT_NO_FATAL_FAILURE(createRecordingWindow(title_));
        backend::Facts facts{};
        ASSERT_TRUE(backend::facts(window(), &facts)) << "the window system shows no " << title_;
        ASSERT_TRUE(drain()) << "the queue never ran empty";
        received.clear();
    }

    backend::TestWindow window() const { return {window_, title_}; }

    void type(const std::vector<Key>& keys) {
        ASSERT_TRUE(backend::sendKeys(window(), chord(keys)));
    }

    std::string title_;
};

TEST_F(Contract, CreationAndDestructionReachTheProcedureDuringTheCalls) {
    during = "createWindow";
    window_ = createWindow(RECORDING_CLASS, title_.c_str(), STYLE, LEFT, TOP, WIDTH, HEIGHT);
    during.clear();
    ASSERT_NE(window_, nullptr) << lastPlatformError();
    ASSERT_TRUE(drain());
    // Once, to the new window, during the call, and before any other message of ours (Win32 sends
    // messages of its own, MSG_SYSTEM here, before it).
    std::vector<std::uint32_t> ours;
    for (const Received& r : received) {
        if (r.id == MSG_CREATE) {
            EXPECT_EQ(r.window, window_);
            EXPECT_EQ(r.during, "createWindow");
        }
        if (r.id != MSG_SYSTEM) {
            ours.push_back(r.id);
        }
    }
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours.front(), MSG_CREATE);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), MSG_CREATE), 1);

    received.clear();
    during = "destroyWindow";
    destroyWindow(window_);
    during.clear();
    const WindowHandle destroyed = window_;
    window_ = nullptr;
    ASSERT_TRUE(drain());
    const auto isDestroy = [](const Received& r) { return r.id == MSG_DESTROY; };
    ASSERT_EQ(std::count_if(received.begin(), received.end(), isDestroy), 1);
    const auto destroy = std::find_if(received.begin(), received.end(), isDestroy);
    EXPECT_EQ(destroy->window, destroyed);
    EXPECT_EQ(destroy->during, "destroyWindow");
    for (const Received& r : received) {
        EXPECT_EQ(r.during, "destroyWindow") << "message " << r.id << " after the window was gone";
    }
}

// Each refusal says why: in words of its own, not those of the refusal before.
TEST_F(Contract, RefusalsSayWhy) {
    DeviceContextHandle deviceContext = nullptr;
    const struct {
        const char* what;
        std::function<bool()> refused;
    } refusals[] = {
        {"a class name taken twice",
         [] {
             return !registerWindowClass(
                 WindowClass{0, recordingProc, RECORDING_CLASS, nullptr, nullptr, nullptr});
         }},
        {"a window of no registered class",
         [] { return !createWindow("NoSuchClass", "Pelmora", STYLE, LEFT, TOP, WIDTH, HEIGHT); }},
        // Under Wine a missing display or OpenGL fails ChoosePixelFormat already, and the later
        // steps cannot be made to fail from outside; this one can.
        {"a context for a device context with no format",
         [&] {
             window_ =
                 createWindow(RECORDING_CLASS, title_.c_str(), STYLE, LEFT, TOP, WIDTH, HEIGHT);
             deviceContext = window_ ? getDeviceContext(window_) : nullptr;
             return deviceContext && !createRenderContext(deviceContext);
         }},
    };
    std::string before = lastPlatformError();
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        EXPECT_TRUE(refusal.refused()) << lastPlatformError();
        EXPECT_STRNE(lastPlatformError(), "");
        EXPECT_NE(lastPlatformError(), before) << "the reason of the refusal before";
        before = lastPlatformError();
    }
    if (deviceContext) {
        releaseDeviceContext(window_, deviceContext);
    }
}

TEST_F(Contract, WindowHasTheGeometryTitleAndClassAskedForAndAFixedSize) {
    openWindow();
    backend::Facts facts{};
    ASSERT_TRUE(backend::facts(window(), &facts));
    // The outer rectangle: on X with no window manager the window itself, on Win32 with its frame.
    EXPECT_EQ(facts.x, LEFT);
    EXPECT_EQ(facts.y, TOP);
    EXPECT_EQ(facts.width, WIDTH);
    EXPECT_EQ(facts.height, HEIGHT);
    EXPECT_TRUE(facts.shown);
    EXPECT_TRUE(facts.fixedSize) << "the window can be resized";
    EXPECT_EQ(facts.title, title_);
    EXPECT_EQ(facts.className, RECORDING_CLASS);
}

// The window system's own messages after the window is shown run out, and a poll that finds
// nothing returns at once: it does not wait for a message that comes two seconds later, which a
// later poll takes.
TEST_F(Contract, EmptyPollReturnsWithoutWaitingForTheNextMessage) {
    openWindow(); // and drained
    std::atomic<bool> sent{false};
    std::thread closer = backend::requestCloseLater(window(), std::chrono::seconds(2), &sent);
    Message message{};
    bool found = true;
    for (int poll = 0; poll < MAX_POLLS && found; ++poll) {
        found = peekMessage(&message);
        if (found && message.id != MSG_QUIT) {
            translateMessage(&message);
            dispatchMessage(&message);
        }
    }
    const bool waited = sent;
    closer.join();
    EXPECT_FALSE(found) << "the queue never ran empty";
    EXPECT_FALSE(waited) << "the queue ran empty only once the close request had been sent";
    EXPECT_TRUE(pumpUntil(receivedIs(MSG_CLOSE, 0))) << "the close request never came";
}

// The close button, the system menu or the window manager: a close request reaches the
// procedure, and closing stays the program's decision.
TEST_F(Contract, WindowSystemsCloseBecomesACloseRequest) {
    openWindow();
    ASSERT_TRUE(backend::requestClose(window()));
    ASSERT_TRUE(pumpUntil(receivedIs(MSG_CLOSE, 0)));
    const auto close = std::find_if(received.begin(), received.end(), receivedIs(MSG_CLOSE, 0));
    EXPECT_EQ(close->window, window_);
    backend::Facts facts{};
    ASSERT_TRUE(backend::facts(window(), &facts)) << "the window went with the request";
    EXPECT_TRUE(facts.shown);
}

// The frame loop's pause after each frame: however long it takes, never shorter than asked.
TEST(ContractSleep, NeverReturnsBeforeTheTimeAsked) {
    for (unsigned milliseconds : {1u, 2u, 5u}) {
        for (int round = 0; round < 10; ++round) {
            const auto start = std::chrono::steady_clock::now();
            sleepMilliseconds(milliseconds);
            const long long slept = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
            EXPECT_GE(slept, milliseconds * 1000000LL)
                << "asked for " << milliseconds << " ms, slept " << slept << " ns";
        }
    }
}

// Closed standard streams are opened on the null device, so that no file opened later takes
// their numbers: input reads as empty, output is swallowed.
TEST(ContractStandardStreams, ClosedOnesAreOpenedOnTheNullDevice) {
    const int savedInput = dup(0);
    const int savedOutput = dup(1);
    ASSERT_GE(savedInput, 0);
    ASSERT_GE(savedOutput, 0);
    std::fflush(stdout);
    close(0);
    close(1);
    const bool closed = backend::streamClosed(0) && backend::streamClosed(1);

    const bool opened = openStandardStreams();
    char byte = 0;
    const auto readCount = read(0, &byte, 1);
    const auto written = write(1, "x", 1);
    const int later = open(NULL_DEVICE, O_RDONLY);
    const std::string error = lastPlatformError();

    dup2(savedInput, 0);
    dup2(savedOutput, 1);
    close(savedInput);
    close(savedOutput);
    if (later >= 0) {
        close(later);
    }
    ASSERT_TRUE(closed) << "the streams could not be closed for the test";
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(readCount, 0) << "standard input is not the null device";
    EXPECT_EQ(written, 1) << "standard output does not take writes";
    EXPECT_GT(later, 2) << "a file opened later took a standard stream's number";
}

// Tests that type or read the screen: on a shared X display any other test's window can cover
// ours or take the keyboard focus, so on X11 these run alone (see CMakeLists.txt).
using ContractInput = Contract;

// The key's release waits when the quit is asked for, and the translation posts a character
// after it: both come first, and the quit only once.
TEST_F(ContractInput, QuitIsTakenOnlyAfterTheMessagesWaitingBeforeItAndOnce) {
    openWindow();
    type({Key::A});
    std::vector<Message> taken =
        takeUntil([](const Message& m) { return m.id == MSG_KEYDOWN && m.wParam == 'a'; });
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().window, window_);

    postQuitMessage(3);
    translateMessage(&taken.back());
    taken = takeUntil([](const Message& m) { return m.id == MSG_QUIT; });
    ASSERT_GE(taken.size(), 3u);
    EXPECT_EQ(taken.back().wParam, 3u);
    EXPECT_EQ(taken.back().window, nullptr);
    // Posted messages come before those of the window system.
    EXPECT_EQ(taken.front().id, MSG_CHAR);
    EXPECT_EQ(taken.front().wParam, 'a');
    EXPECT_EQ(taken.front().window, window_);
    const auto released = std::find_if(taken.begin(), taken.end(), [](const Message& m) {
        return m.id == MSG_KEYUP && m.wParam == 'a';
    });
    EXPECT_NE(released, taken.end()) << "the quit was taken while the key's release waited";

    Message message{};
    for (int i = 0; i < MAX_POLLS && peekMessage(&message); ++i) {
        EXPECT_NE(message.id, MSG_QUIT) << "a second quit";
    }
}

// A character posted for a window that is then destroyed never reaches its procedure.
TEST_F(ContractInput, NothingReachesADestroyedWindow) {
    openWindow();
    type({Key::A});
    const std::vector<Message> taken =
        takeUntil([](const Message& m) { return m.id == MSG_KEYDOWN && m.wParam == 'a'; });
    ASSERT_FALSE(taken.empty());
    translateMessage(&taken.back());
    closeWindow();
    received.clear();
    ASSERT_TRUE(drain());
    EXPECT_TRUE(received.empty()) << "message " << received.front().id << " after destruction";
}

// The procedure hands every key it gets to the default procedure: only Alt+F4 becomes a close
// request, and the window stays.
TEST_F(ContractInput, OnlyAltF4BecomesACloseRequestThroughTheDefaultProcedure) {
    openWindow();
    type({Key::F4});
    type({Key::Alt, Key::F1});
    type({Key::Space});
    ASSERT_TRUE(pumpUntil(isMarker));
    EXPECT_FALSE(std::any_of(received.begin(), received.end(), receivedIs(MSG_CLOSE, 0)))
        << "F4 alone or Alt+F1 asked the window to close";

    received.clear();
    type({Key::Alt, Key::F4});
    ASSERT_TRUE(pumpUntil(receivedIs(MSG_CLOSE, 0)));
    const auto keyDown =
        std::find_if(received.begin(), received.end(), receivedIs(MSG_SYSKEYDOWN, KEY_F4));
    const auto close = std::find_if(received.begin(), received.end(), receivedIs(MSG_CLOSE, 0));
    EXPECT_LT(keyDown, close) << "no Alt+F4 before the close request";
    backend::Facts facts{};
    EXPECT_TRUE(backend::facts(window(), &facts)) << "the window went with Alt+F4";
}

// A key held down repeats its key-down, each repeat marked 1, as the window system marks its
// repeats; its one release carries 0.
TEST_F(ContractInput, HeldKeyRepeatsMarkedAndItsReleaseIsNot) {
    openWindow();
    ASSERT_TRUE(backend::holdKey(window(), Key::A));
    type({Key::Space});
    ASSERT_TRUE(pumpUntil(isMarker));
    std::vector<std::pair<std::uint32_t, MessageParam>> keyMessages;
    for (const Received& r : received) {
        if ((r.id == MSG_KEYDOWN || r.id == MSG_KEYUP) && r.wParam == 'a') {
            keyMessages.emplace_back(r.id, r.lParam);
        }
    }
    using KeyMessage = std::pair<std::uint32_t, MessageParam>;
    ASSERT_GE(keyMessages.size(), 3u) << "no repeat";
    EXPECT_EQ(keyMessages.front(), KeyMessage(MSG_KEYDOWN, 0)) << "the press";
    for (std::size_t i = 1; i + 1 < keyMessages.size(); ++i) {
        EXPECT_EQ(keyMessages[i], KeyMessage(MSG_KEYDOWN, 1)) << "message " << i;
    }
    EXPECT_EQ(keyMessages.back(), KeyMessage(MSG_KEYUP, 0)) << "the release";
}

TEST_F(ContractInput, RenderContextIsCurrentOnADoubleBufferedDeviceContextWithDepth) {
    openWindow();
    EXPECT_EQ(deviceContext_, getDeviceContext(window_)) << "not the window's own device context";
    ASSERT_TRUE(backend::contextCurrent());
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_EQ(doubleBuffered, GL_TRUE);
    std::array<GLint, 4> bits{};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[3]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_EQ(bits[2], 8);
    EXPECT_GE(bits[3], 16);

    // Drawing goes to the back buffer and shows in the window only with the swap.
    constexpr long GREEN = 0x00FF00;
    constexpr int X = WIDTH / 4;
    constexpr int Y = HEIGHT / 4;
    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0, 1, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_NE(backend::shownPixel(window(), X, Y), GREEN) << "drawn to the front buffer";
    swapBuffers(deviceContext_);
    long shown = -1;
    for (int poll = 0; poll < 100 && shown != GREEN; ++poll) {
        sleepMilliseconds(poll == 0 ? 0 : 10);
        shown = backend::shownPixel(window(), X, Y);
    }
    EXPECT_EQ(shown, GREEN) << "the swap did not show the frame";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    destroyGLContext(window_, deviceContext_, renderContext_);
    deviceContext_ = nullptr;
    renderContext_ = nullptr;
    EXPECT_FALSE(backend::contextCurrent());
}

struct KeyCase {
    const char* name;
    std::vector<Key> chord; // modifiers first, the key last
    std::uint32_t id;
    MessageParam code;
    MessageParam character;       // from translateMessage, where it gives the key's own; 0: none
    MessageParam layoutCharacter; // where it gives the keyboard layout's
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class ContractKeyTest : public Contract, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ContractKeyTest, KeyReachesTheProcedureWithItsCodeAndCharacter) {
    const KeyCase& c = GetParam();
    openWindow();
    type(c.chord);
    type({Key::Space}); // every message of the chord comes before the marker
    ASSERT_TRUE(pumpUntil(isMarker));

    // The modifiers' own key-downs carry KEY_OTHER; the key's is the one with a code.
    std::vector<Received> keyDowns;
    std::vector<Received> characters;
    for (const Received& r : received) {
        const bool modifier = c.chord.size() > 1 && r.wParam == KEY_OTHER;
        if ((r.id == MSG_KEYDOWN || r.id == MSG_SYSKEYDOWN) && !modifier && r.wParam != KEY_SPACE) {
            keyDowns.push_back(r);
        }
        if (r.id == MSG_CHAR && r.wParam != ' ') {
            characters.push_back(r);
        }
    }
    ASSERT_EQ(keyDowns.size(), 1u);
    EXPECT_EQ(keyDowns[0].id, c.id);
    EXPECT_EQ(keyDowns[0].wParam, c.code);
    EXPECT_EQ(keyDowns[0].window, window_);
    EXPECT_EQ(keyDowns[0].lParam, 0u) << "a single press taken as an auto-repeat";
    // A release is never a repeat: every key-up carries 0, the key's own among them.
    bool keyReleased = false;
    for (const Received& r : received) {
        if (r.id == MSG_KEYUP || r.id == MSG_SYSKEYUP) {
            EXPECT_EQ(r.lParam, 0u) << "the key-up of key code " << r.wParam;
            keyReleased = keyReleased || r.wParam == c.code;
        }
    }
    EXPECT_TRUE(keyReleased) << "no key-up of the key";
    const MessageParam character =
        backend::CHARACTERS_FROM_LAYOUT ? c.layoutCharacter : c.character;
    if (character) {
        ASSERT_EQ(characters.size(), 1u);
        EXPECT_EQ(characters[0].wParam, character);
        EXPECT_EQ(characters[0].window, window_);
    } else {
        EXPECT_TRUE(characters.empty()) << "character " << characters[0].wParam;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ContractKeyTest,
    ::testing::Values(
        KeyCase{"Escape", {Key::Escape}, MSG_KEYDOWN, KEY_ESCAPE, 0x1B, 0x1B},
        KeyCase{"Letter", {Key::A}, MSG_KEYDOWN, 'a', 'a', 'a'},
        KeyCase{
            "ShiftedLetterKeepsItsUnshiftedCode", {Key::Shift, Key::A}, MSG_KEYDOWN, 'a', 'a', 'A'},
        KeyCase{"Digit", {Key::Seven}, MSG_KEYDOWN, '7', '7', '7'},
        KeyCase{"Return", {Key::Return}, MSG_KEYDOWN, KEY_RETURN, '\r', '\r'},
        KeyCase{"F1", {Key::F1}, MSG_KEYDOWN, KEY_F1, 0, 0},
        KeyCase{"ArrowHasNoCodeOfItsOwn", {Key::Left}, MSG_KEYDOWN, KEY_OTHER, 0, 0},
        KeyCase{"AltF4", {Key::Alt, Key::F4}, MSG_SYSKEYDOWN, KEY_F4, 0, 0},
        KeyCase{"AltLetterHasNoCharacter", {Key::Alt, Key::A}, MSG_SYSKEYDOWN, 'a', 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

} // namespace
