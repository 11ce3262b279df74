// The SDL platform layer on a real X server (Xvfb with no window manager), watched through the
// test's own X connection.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/gl_context.h"
#include "platform/platform.h"
#include "platform/platform_sdl_x11.h"
#include "platform/x11_errors.h"
#include "x_display.h"

namespace {

struct Received {
    WindowHandle window;
    std::uint32_t id;
    MessageParam wParam;
    std::string during; // the layer call the test was in when the procedure ran
};

std::vector<Received> received;
std::string during;

MessageResult recordingProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                            MessageParam) {
    received.push_back(Received{window, message, wParam, during});
    return 0;
}

constexpr const char* CLASS_NAME = "PlatformTest";
constexpr int LEFT = 200;
constexpr int TOP = 200;
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr std::uint32_t STYLE =
    STYLE_POPUP | STYLE_VISIBLE | STYLE_BORDER | STYLE_DLGFRAME | STYLE_SYSMENU;

// Polls, with a short sleep between empty polls, before a message that should come is given up.
constexpr int MAX_POLLS = 5000;

class PlatformTest : public ::testing::Test {
  protected:
    // One class for every test of the process, as the table of classes only grows.
    static bool registerOnce() {
        static const bool registered = registerWindowClass(WindowClass{
            CLASS_OWN_DEVICE_CONTEXT, recordingProc, CLASS_NAME, nullptr, nullptr, nullptr});
        return registered;
    }

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "needs an X display; scripts/test starts Xvfb";
        ASSERT_TRUE(registerOnce()) << lastPlatformError();
        ASSERT_TRUE(x_.isOpen()) << "the test cannot open the X display";
        received.clear();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        title_ = std::string("Pelmora ") + test->name() + " " + std::to_string(getpid());
    }

    void TearDown() override {
        if (renderContext_ || deviceContext_) {
            destroyGLContext(window_, deviceContext_, renderContext_);
        }
        if (window_) {
            destroyWindow(window_);
        }
        Message message{};
        for (int i = 0; i < MAX_POLLS && peekMessage(&message); ++i) {
        }
    }

    // The window as the program makes it: created, then given its OpenGL context.
    void openWindow() {
        window_ = createWindow(CLASS_NAME, title_.c_str(), STYLE, LEFT, TOP, WIDTH, HEIGHT);
        ASSERT_NE(window_, nullptr) << lastPlatformError();
        ASSERT_TRUE(createGLContext(window_, &deviceContext_, &renderContext_))
            << lastPlatformError();
        xWindow_ = x_.findByTitle(title_);
        ASSERT_NE(xWindow_, 0u) << "no X window titled " << title_;
    }

    // Takes messages until one satisfies done; all taken, in order, with that one last.
    static std::vector<Message> takeUntil(const std::function<bool(const Message&)>& done) {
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

    static std::function<bool(const Message&)> is(std::uint32_t id, MessageParam wParam) {
        return [=](const Message& m) { return m.id == id && m.wParam == wParam; };
    }

    XDisplay& x_ = XDisplay::shared();
    std::string title_;
    WindowHandle window_ = nullptr;
    DeviceContextHandle deviceContext_ = nullptr;
    RenderContextHandle renderContext_ = nullptr;
    XDisplay::WindowId xWindow_ = 0;
};

TEST_F(PlatformTest, CreationAndDestructionReachTheProcedureDuringTheCalls) {
    during = "createWindow";
    window_ = createWindow(CLASS_NAME, title_.c_str(), STYLE, LEFT, TOP, WIDTH, HEIGHT);
    during = "";
    ASSERT_NE(window_, nullptr) << lastPlatformError();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, MSG_CREATE);
    EXPECT_EQ(received[0].window, window_);
    EXPECT_EQ(received[0].during, "createWindow");

    received.clear();
    during = "destroyWindow";
    destroyWindow(window_);
    during = "";
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, MSG_DESTROY);
    EXPECT_EQ(received[0].window, window_);
    EXPECT_EQ(received[0].during, "destroyWindow");
    window_ = nullptr;
}

TEST_F(PlatformTest, DuplicateClassNameIsRefused) {
    EXPECT_FALSE(
        registerWindowClass(WindowClass{0, recordingProc, CLASS_NAME, nullptr, nullptr, nullptr}));
    EXPECT_STRNE(lastPlatformError(), "");
}

TEST_F(PlatformTest, PeekNeverWaits) {
    openWindow();
    // The window system's own messages after mapping drain, and then a poll finds nothing.
    Message message{};
    int polls = 0;
    while (peekMessage(&message) && polls < MAX_POLLS) {
        ++polls;
    }
    EXPECT_LT(polls, MAX_POLLS) << "the queue never ran empty";

    // With no window left the layer has nothing to ask the window system.
    destroyGLContext(window_, deviceContext_, renderContext_);
    destroyWindow(window_);
    window_ = nullptr;
    deviceContext_ = nullptr;
    renderContext_ = nullptr;
    EXPECT_FALSE(peekMessage(&message));
}

TEST_F(PlatformTest, TranslatePostsACharOnlyForCharacterKeyDowns) {
    window_ = createWindow(CLASS_NAME, title_.c_str(), STYLE, LEFT, TOP, WIDTH, HEIGHT);
    ASSERT_NE(window_, nullptr) << lastPlatformError();
    for (const Message& ignored :
         {Message{window_, MSG_KEYUP, 'a', 0}, Message{window_, MSG_KEYDOWN, KEY_F1, 0},
          Message{window_, MSG_KEYDOWN, KEY_OTHER, 0}, Message{window_, MSG_SYSKEYDOWN, 'x', 0},
          Message{window_, MSG_PAINT, 'y', 0}}) {
        translateMessage(&ignored);
    }
    const Message key{window_, MSG_KEYDOWN, 'b', 0};
    translateMessage(&key);
    // Posted messages come before anything of the window system's.
    Message message{};
    ASSERT_TRUE(peekMessage(&message));
    EXPECT_EQ(message.window, window_);
    EXPECT_EQ(message.id, MSG_CHAR);
    EXPECT_EQ(message.wParam, 'b');
}

TEST_F(PlatformTest, DispatchAndDefaultProcedureReachTheClassProcedure) {
    window_ = createWindow(CLASS_NAME, title_.c_str(), STYLE, LEFT, TOP, WIDTH, HEIGHT);
    ASSERT_NE(window_, nullptr) << lastPlatformError();
    received.clear();
    const Message paint{window_, MSG_PAINT, 5, 6};
    dispatchMessage(&paint);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, MSG_PAINT);
    EXPECT_EQ(received[0].wParam, 5u);

    // The default procedure answers 0 and, for Alt+F4 alone, asks the window to close.
    received.clear();
    EXPECT_EQ(defaultWindowProc(window_, MSG_PAINT, 0, 0), 0);
    EXPECT_EQ(defaultWindowProc(window_, MSG_KEYDOWN, KEY_F4, 0), 0);
    EXPECT_EQ(defaultWindowProc(window_, MSG_SYSKEYDOWN, KEY_F1, 0), 0);
    EXPECT_TRUE(received.empty());
    defaultWindowProc(window_, MSG_SYSKEYDOWN, KEY_F4, 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, MSG_CLOSE);
    EXPECT_EQ(received[0].window, window_);
}

TEST_F(PlatformTest, WindowHasItsTitleAndTheRequestedGeometry) {
    openWindow(); // finds the window by its title
    XDisplay::Facts facts{};
    ASSERT_TRUE(x_.facts(xWindow_, &facts));
    // No window manager runs here, so there is no frame and the client area is the whole size.
    EXPECT_EQ(facts.x, LEFT);
    EXPECT_EQ(facts.y, TOP);
    EXPECT_EQ(facts.width, WIDTH);
    EXPECT_EQ(facts.height, HEIGHT);
    EXPECT_TRUE(facts.viewable);
    EXPECT_TRUE(facts.sizePinned) << "the window can be resized";
}

// The layer's X error traps: each keeps the errors that come while it is the innermost one
// armed, and an outer one goes on after an inner one has ended.
TEST_F(PlatformTest, ErrorTrapsNestAndKeepOnlyTheirOwn) {
    openWindow(); // the layer runs on X11 and holds the X errors
    std::array<char, 256> text{};
    const x11::ErrorTrap outer;
    x_.makeRefusedRequest();
    {
        const x11::ErrorTrap inner;
        EXPECT_FALSE(inner.failed(text.data(), text.size()))
            << "the outer trap's error: " << text.data();
        x_.makeRefusedRequest();
        ASSERT_TRUE(inner.failed(text.data(), text.size()));
        EXPECT_NE(std::string(text.data()).find("X_MapWindow"), std::string::npos) << text.data();
    }
    EXPECT_TRUE(outer.failed(text.data(), text.size()));

    const x11::ErrorTrap clean;
    {
        const x11::ErrorTrap inner;
        x_.makeRefusedRequest();
        EXPECT_TRUE(inner.failed(text.data(), text.size()));
    }
    EXPECT_FALSE(clean.failed(text.data(), text.size()))
        << "the inner trap's error: " << text.data();
    x_.makeRefusedRequest(); // and the outer trap takes errors again
    EXPECT_TRUE(clean.failed(text.data(), text.size()));
}

// The layer's own connection beside SDL's sets the window's hints, resizes it and makes windows of
// its own: what the server refuses there is no less an error than on SDL's, and a trap keeps it.
TEST_F(PlatformTest, ErrorsOfTheWatchingConnectionReachTheTraps) {
    openWindow();
    _XDisplay* watching = x11::watchingDisplay();
    ASSERT_NE(watching, nullptr) << "the layer watches no window on X11";
    std::array<char, 256> text{};
    const x11::ErrorTrap trap;
    XDisplay::makeRefusedRequestOn(watching);
    ASSERT_TRUE(trap.failed(text.data(), text.size())) << "the refusal was dropped";
    EXPECT_NE(std::string(text.data()).find("X_MapWindow"), std::string::npos) << text.data();
}

// Tests that read the screen or type on the keyboard: any other test's window can cover ours or
// take the keyboard focus, which is the whole display's, so these run alone (see CMakeLists.txt).
using PlatformScreenTest = PlatformTest;
using PlatformInputTest = PlatformTest;

TEST_F(PlatformScreenTest, RenderContextIsCurrentOnADoubleBufferedDeviceContextWithDepth) {
    openWindow();
    EXPECT_EQ(deviceContext_, getDeviceContext(window_));
    ASSERT_NE(renderContext_, nullptr);
    ASSERT_TRUE(XDisplay::hasCurrentGLContext());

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
    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0, 1, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_NE(x_.pixelAt(xWindow_, WIDTH / 2, HEIGHT / 2), GREEN) << "drawn to the front buffer";
    swapBuffers(deviceContext_);
    glFinish();
    long shown = -1;
    for (int poll = 0; poll < MAX_POLLS && shown != GREEN; ++poll) {
        shown = x_.pixelAt(xWindow_, WIDTH / 2, HEIGHT / 2);
    }
    EXPECT_EQ(shown, GREEN) << "the swap did not show the frame";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    destroyGLContext(window_, deviceContext_, renderContext_);
    deviceContext_ = nullptr;
    renderContext_ = nullptr;
    EXPECT_FALSE(XDisplay::hasCurrentGLContext());
}

TEST_F(PlatformTest, WindowManagerCloseArrivesAsClose) {
    openWindow();
    ASSERT_TRUE(x_.requestClose(xWindow_));
    const std::vector<Message> taken =
        takeUntil([this](const Message& m) { return m.id == MSG_CLOSE && m.window == window_; });
    ASSERT_FALSE(taken.empty());
    received.clear();
    dispatchMessage(&taken.back());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, MSG_CLOSE);
    // Closing is the program's decision: the window is still there.
    XDisplay::Facts facts{};
    ASSERT_TRUE(x_.facts(xWindow_, &facts));
    EXPECT_TRUE(facts.viewable);
}

TEST_F(PlatformInputTest, QuitIsTakenOnlyAfterTheMessagesWaitingBeforeIt) {
    openWindow();
    x_.focus(xWindow_);
    ASSERT_TRUE(x_.typeChord({"a"}));
    std::vector<Message> taken = takeUntil(is(MSG_KEYDOWN, 'a'));
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().window, window_);

    // The key's release is waiting now, and the translation posts a character.
    postQuitMessage(3);
    translateMessage(&taken.back());
    taken = takeUntil([](const Message& m) { return m.id == MSG_QUIT; });
    ASSERT_GE(taken.size(), 3u);
    EXPECT_EQ(taken.back().wParam, 3u);
    EXPECT_EQ(taken.back().window, nullptr);
    EXPECT_EQ(taken.front().id, MSG_CHAR);
    EXPECT_EQ(taken.front().wParam, 'a');
    EXPECT_EQ(taken.front().window, window_);
    const auto released = std::find_if(taken.begin(), taken.end(), is(MSG_KEYUP, 'a'));
    EXPECT_NE(released, taken.end()) << "the quit was taken while the key's release waited";

    // Taken once only.
    Message message{};
    for (int i = 0; i < MAX_POLLS && peekMessage(&message); ++i) {
        EXPECT_NE(message.id, MSG_QUIT);
    }
}

struct KeyCase {
    const char* name;
    std::vector<std::string> chord; // keysym names, modifiers first, the key last
    std::uint32_t id;
    MessageParam code;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class PlatformKeyTest : public PlatformTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PlatformKeyTest, KeyReachesTheWindowAsAKeyDownWithItsCode) {
    const KeyCase& c = GetParam();
    openWindow();
    x_.focus(xWindow_);
    ASSERT_TRUE(x_.typeChord(c.chord));
    ASSERT_TRUE(
        x_.typeChord({"space"})); // a marker: every message of the chord comes before its release
    const std::vector<Message> taken = takeUntil(is(MSG_KEYUP, KEY_SPACE));

    // The modifiers' own key-downs carry KEY_OTHER; the key's is the one with a code.
    std::vector<Message> keyDowns;
    for (const Message& m : taken) {
        const bool down = m.id == MSG_KEYDOWN || m.id == MSG_SYSKEYDOWN;
        const bool modifier = c.chord.size() > 1 && m.wParam == KEY_OTHER;
        if (down && !modifier && m.wParam != KEY_SPACE) {
            keyDowns.push_back(m);
        }
    }
    ASSERT_EQ(keyDowns.size(), 1u);
    EXPECT_EQ(keyDowns[0].id, c.id);
    EXPECT_EQ(keyDowns[0].wParam, c.code);
    EXPECT_EQ(keyDowns[0].window, window_);
    EXPECT_EQ(keyDowns[0].lParam, 0u) << "a single press taken as an auto-repeat";

    // A release is never a repeat: every key-up carries 0, the key's own among them.
    bool keyReleased = false;
    for (const Message& m : taken) {
        if (m.id == MSG_KEYUP || m.id == MSG_SYSKEYUP) {
            EXPECT_EQ(m.lParam, 0u) << "the key-up of key code " << m.wParam;
            keyReleased = keyReleased || m.wParam == c.code;
        }
    }
    EXPECT_TRUE(keyReleased) << "no key-up of the key";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PlatformKeyTest,
    ::testing::Values(KeyCase{"Escape", {"Escape"}, MSG_KEYDOWN, KEY_ESCAPE},
                      KeyCase{"Letter", {"a"}, MSG_KEYDOWN, 'a'},
                      KeyCase{
                          "ShiftedLetterKeepsItsUnshiftedCode", {"Shift_L", "a"}, MSG_KEYDOWN, 'a'},
                      KeyCase{"Return", {"Return"}, MSG_KEYDOWN, KEY_RETURN},
                      KeyCase{"F1", {"F1"}, MSG_KEYDOWN, KEY_F1},
                      KeyCase{"ArrowHasNoCodeOfItsOwn", {"Left"}, MSG_KEYDOWN, KEY_OTHER},
                      KeyCase{"AltF4", {"Alt_L", "F4"}, MSG_SYSKEYDOWN, KEY_F4}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The frame loop's pause after each frame: however long it takes, never shorter than asked.
TEST(PlatformSleep, NeverReturnsBeforeTheTimeAsked) {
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

// A window the server will not make for OpenGL (SDL told to take a visual that is none) fails to
// get its format and says why; once the cause is gone, the same device context gets its format
// and a context: nothing of the failed try is left in the way. In a fresh child, as SDL's state
// is the whole process's.
[[noreturn]] void retryAfterRefusedWindow() {
    setenv("SDL_VIDEO_X11_WINDOW_VISUALID", "0x1", 1);
    registerWindowClass(WindowClass{0, recordingProc, "Retry", nullptr, nullptr, nullptr});
    WindowHandle window = createWindow("Retry", "Pelmora", STYLE, LEFT, TOP, WIDTH, HEIGHT);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", lastPlatformError());
        std::exit(2);
    }
    DeviceContextHandle deviceContext = nullptr;
    RenderContextHandle renderContext = nullptr;
    if (createGLContext(window, &deviceContext, &renderContext)) {
        std::fprintf(stderr, "a context on a visual that is none\n");
        std::exit(3);
    }
    if (lastPlatformError()[0] == '\0') {
        std::fprintf(stderr, "the refusal left no error text\n");
        std::exit(4);
    }
    unsetenv("SDL_VIDEO_X11_WINDOW_VISUALID");
    if (!createGLContext(window, &deviceContext, &renderContext)) {
        std::fprintf(stderr, "retry failed: %s\n", lastPlatformError());
        std::exit(5);
    }
    destroyGLContext(window, deviceContext, renderContext);
    destroyWindow(window);
    std::exit(0);
}

TEST(PlatformRetryTest, AFormatRefusedCanBeAskedForAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display; scripts/test starts Xvfb";
    EXPECT_EXIT(retryAfterRefusedWindow(), ::testing::ExitedWithCode(0), "");
}

// Without a display the layer must fail and say why. SDL's state is the whole process's, so each
// case runs in a fresh child.
struct NoDisplayCase {
    const char* name;
    const char* variable; // set in the child, with every display variable unset; null: none
    const char* value;
    bool opens;
};

[[noreturn]] void openWindowIn(const NoDisplayCase& c) {
    for (const char* variable :
         {"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
        unsetenv(variable);
    }
    if (c.variable) {
        setenv(c.variable, c.value, 1);
    }
    registerWindowClass(WindowClass{0, recordingProc, "NoDisplay", nullptr, nullptr, nullptr});
    WindowHandle window = createWindow("NoDisplay", "Pelmora", STYLE, LEFT, TOP, WIDTH, HEIGHT);
    if (!window) {
        std::fprintf(stderr, "failed: %s\n", lastPlatformError());
        std::exit(1);
    }
    destroyWindow(window);
    std::exit(0);
}

void PrintTo(const NoDisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class PlatformNoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(PlatformNoDisplayTest, FailsClearlyUnlessAnInvisibleDriverIsNamed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork of this one
    const NoDisplayCase& c = GetParam();
    if (c.opens) {
        EXPECT_EXIT(openWindowIn(c), ::testing::ExitedWithCode(0), "");
    } else {
        EXPECT_EXIT(openWindowIn(c), ::testing::ExitedWithCode(1),
                    "failed: no display could be opened");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, PlatformNoDisplayTest,
    ::testing::Values(NoDisplayCase{"NothingSet", nullptr, nullptr, false},
                      // SDL would fall back to its offscreen driver here.
                      NoDisplayCase{"OnlyARuntimeDirectory", "XDG_RUNTIME_DIR", "/tmp", false},
                      NoDisplayCase{"X11AskedForWithNoDisplay", "SDL_VIDEODRIVER", "x11", false},
                      NoDisplayCase{"OffscreenAskedForByName", "SDL_VIDEODRIVER", "offscreen",
                                    true}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
