// What only the X11 backend has, on a real X server (Xvfb with no window manager), watched through
// the test's own X connection: its X error traps, an X error no one expected ending the run, its
// connection closed with the last window, and its refusal to run without a display. The contract
// both backends keep is platform_contract_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/window.h"
#include "platform/platform.h"
#include "platform/x11_errors.h"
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

    // The window as the program makes it, with its context current, and the layer's connection.
    void openWindow() {
        ASSERT_NO_FATAL_FAILURE(createRecordingWindow(title_));
        ASSERT_NE(x_.findByTitle(title_), 0u) << "no X window titled " << title_;
        layer_ = XDisplay::glConnection();
        ASSERT_NE(layer_, nullptr) << "no current GLX context";
    }

    XDisplay& x_ = XDisplay::shared();
    std::string title_;
    _XDisplay* layer_ = nullptr;
};

// With no window left the layer closes its connection and has nothing to ask the window system.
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
    openWindow();
    std::array<char, 256> text{};
    const x11::ErrorTrap outer;
    XDisplay::makeRefusedRequestOn(layer_);
    {
        const x11::ErrorTrap inner;
        EXPECT_FALSE(inner.failed(text.data(), text.size()))
            << "the outer trap's error: " << text.data();
        XDisplay::makeRefusedRequestOn(layer_);
        ASSERT_TRUE(inner.failed(text.data(), text.size()));
        EXPECT_NE(std::string(text.data()).find("X_MapWindow"), std::string::npos) << text.data();
    }
    EXPECT_TRUE(outer.failed(text.data(), text.size()));

    const x11::ErrorTrap clean;
    {
        const x11::ErrorTrap inner;
        XDisplay::makeRefusedRequestOn(layer_);
        EXPECT_TRUE(inner.failed(text.data(), text.size()));
    }
    EXPECT_FALSE(clean.failed(text.data(), text.size()))
        << "the inner trap's error: " << text.data();
    XDisplay::makeRefusedRequestOn(layer_); // and the outer trap takes errors again
    EXPECT_TRUE(clean.failed(text.data(), text.size()));
}

// A request refused whose answer is still on its way when an inner trap is armed was made under
// the outer trap: it is the outer trap's refusal, not the inner's.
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

// A refusal no trap waits for is a fault of the run: it ends, as a failure, with the refusal as
// its reason, and nothing else of the window system's is taken for it.
TEST_F(PlatformTest, ARefusalNoOneExpectedEndsTheRunWithItsReason) {
    openWindow();
    ASSERT_TRUE(drain());
    received.clear();
    ASSERT_TRUE(XDisplay::queueRefusedRequestOnGLConnection()) << "no current GLX context";
    const std::vector<Message> taken = takeUntil([](const Message& m) { return m.id == MSG_QUIT; });
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().wParam, 1u);
    const std::string why = lastPlatformError();
    EXPECT_EQ(why.rfind("the X server refused X_MapWindow: BadWindow", 0), 0u) << why;
}

// Without a display the layer must fail and say why, whatever else the environment names. The
// layer's state is the whole process's, so each case runs in a fresh child.
struct NoDisplayCase {
    const char* name;
    const char* display;  // DISPLAY in the child; null: unset
    const char* variable; // set besides; null: none
    const char* value;
    const char* says; // what the reason begins with
};

[[noreturn]] void openWindowIn(const NoDisplayCase& c) {
    for (const char* variable :
         {"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
        unsetenv(variable);
    }
    if (c.display) {
        setenv("DISPLAY", c.display, 1);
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

TEST_P(PlatformNoDisplayTest, FailsAndSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork of this one
    const NoDisplayCase& c = GetParam();
    EXPECT_EXIT(openWindowIn(c), ::testing::ExitedWithCode(1), std::string("failed: ") + c.says);
}

// A display number far above those the tests' servers take, which no server holds.
constexpr const char* NO_SERVER = ":4099";

INSTANTIATE_TEST_SUITE_P(
    Environments, PlatformNoDisplayTest,
    ::testing::Values(
        NoDisplayCase{"NothingSet", nullptr, nullptr, nullptr,
                      "no display could be opened \\(DISPLAY is not set; "},
        NoDisplayCase{"EmptyDisplay", "", nullptr, nullptr,
                      "no display could be opened \\(DISPLAY is not set; "},
        NoDisplayCase{"OnlyARuntimeDirectory", nullptr, "XDG_RUNTIME_DIR", "/tmp",
                      "no display could be opened \\(DISPLAY is not set; "},
        // A driver that shows nothing, named for a toolkit, is no display either.
        NoDisplayCase{"AnInvisibleDriverNamed", nullptr, "SDL_VIDEODRIVER", "offscreen",
                      "no display could be opened \\(DISPLAY is not set; "},
        NoDisplayCase{"NoServerThere", NO_SERVER, nullptr, nullptr,
                      "no display could be opened \\(no X server answered at DISPLAY=:4099\\)"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
