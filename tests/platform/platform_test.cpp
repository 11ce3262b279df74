// What only the SDL backend has, on a real X server (Xvfb with no window manager), watched through
// the test's own X connection: its X error traps, its video stopped with the last window, a
// refused format asked for again, and its refusal to run without a display. The contract both
// backends keep is platform_contract_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/gl_context.h"
#include "app/window.h"
#include "platform/platform.h"
#include "platform/x11_errors.h"
#include "platform/x11_watch.h"
#include "recording.h"
#include "x_display.h"

namespace {

constexpr int LEFT = WINDOW_LEFT;
constexpr int TOP = WINDOW_TOP;
constexpr int WIDTH = WINDOW_WIDTH;
constexpr int HEIGHT = WINDOW_HEIGHT;
constexpr std::uint32_t STYLE = WINDOW_STYLE;

class PlatformTest : public RecordingWindowTest {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "needs an X display; scripts/test starts Xvfb";
        ASSERT_TRUE(registerRecordingClass()) << lastPlatformError();
        ASSERT_TRUE(x_.isOpen()) << "the test cannot open the X display";
        received.clear();
        title_ = testTitle();
    }

    // The window as the program makes it, and its X window.
    void openWindow() {
        ASSERT_NO_FATAL_FAILURE(createRecordingWindow(title_));
        xWindow_ = x_.findByTitle(title_);
        ASSERT_NE(xWindow_, 0u) << "no X window titled " << title_;
    }

    XDisplay& x_ = XDisplay::shared();
    std::string title_;
    XDisplay::WindowId xWindow_ = 0;
};

// With no window left the layer stops SDL's video and has nothing to ask the window system.
TEST_F(PlatformTest, PeekWithNoWindowLeftFindsNothing) {
    openWindow();
    ASSERT_TRUE(drain());
    closeWindow();
    Message message{};
    EXPECT_FALSE(peekMessage(&message));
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

// A request refused on the layer's own connection whose answer is still on its way when an inner
// trap is armed was made under the outer trap: it is the outer trap's refusal, not the inner's.
TEST_F(PlatformTest, ARefusalStillUnansweredWhenAnInnerTrapIsArmedIsTheOuterTraps) {
    openWindow();
    std::array<char, 256> text{};
    const x11::ErrorTrap outer;
    ASSERT_TRUE(XDisplay::queueRefusedRequestOnGLConnection()) << "no current GLX context";
    bool innerFailed = false;
    {
        const x11::ErrorTrap inner;
        innerFailed = inner.failed(text.data(), text.size());
    }
    EXPECT_FALSE(innerFailed) << "the inner trap took the outer one's refusal: " << text.data();
    EXPECT_TRUE(outer.failed(text.data(), text.size())) << "the outer trap lost its refusal";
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
