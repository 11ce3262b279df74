/*
 * Runs runFrameLoop against a scripted queue and compares the whole event log, so a missing, extra
 * or misplaced call fails the case. The script is loaded into the fake platform, the loop runs
 * until it takes a quit, and its exit code is checked along with the log. Expected logs are put
 * together from passes: FRAME for a poll that found nothing, handled for one that took a message.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "fake_platform.h"

namespace {

using Log = std::vector<std::string>;

// The loop's window: a close request posts a quit whose code rides in wParam, so that a test can
// tell a code that was read from one that was made up.
MessageResult closingProc(WindowHandle, std::uint32_t message, MessageParam wParam, MessageParam) {
    if (message == MSG_CLOSE) {
        postQuitMessage(static_cast<int>(wParam));
    }
    return 0;
}

// One pass that found the queue empty.
const Log FRAME{"peek none", "clear-color 0 0 0 0", "clear color+depth", "frame", "swap dc",
                "sleep 1"};

// For KEY_A this gives "peek KEYDOWN:97", then the same text after "translate" and "dispatch". The
// window is not part of the text, so the constants without one serve here.
Log handled(const Message& message) {
    const std::string text = fake::describe(message);
    return {"peek " + text, "translate " + text, "dispatch " + text};
}

Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LoopCase {
    const char* name;
    std::optional<int> quitBefore; // a quit already posted when the loop starts
    std::vector<std::optional<Message>> script;
    Log expected;
    int exitCode;
};

// Messages for the window are given their window when the case runs.
constexpr Message key(std::uint32_t id, MessageParam code) {
    return Message{nullptr, id, code, 0};
}
constexpr std::nullopt_t NOTHING = std::nullopt;

const Message KEY_A = key(MSG_KEYDOWN, 'a');
// Used in expected logs alone: translateMessage posts it after KEY_A.
const Message CHAR_A = key(MSG_CHAR, 'a');
const Message KEY_A_UP = key(MSG_KEYUP, 'a');
// No CHAR follows this one, since translateMessage makes them just for codes below 0x7F.
const Message F1 = key(MSG_KEYDOWN, KEY_F1);
const Message PAINT = key(MSG_PAINT, 0);
const Message CLOSE_5 = key(MSG_CLOSE, 5);

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FrameLoopTest, HandlesOneMessageOrDrawsOneFramePerPass) {
    const LoopCase& c = GetParam();
    fake::reset();
    WindowHandle window = fake::makeWindow(closingProc);
    ASSERT_NE(window, nullptr);
    DeviceContextHandle deviceContext = getDeviceContext(window);
    // Taken by value, so that the parameter's own messages keep their null window.
    for (std::optional<Message> step : c.script) {
        if (step) {
            step->window = window;
        }
        fake::state().script.push_back(step);
    }
    if (c.quitBefore) {
        postQuitMessage(*c.quitBefore);
    }
    {
        SceneRunner scene;
        // The window, device context and scene exist by now, so the log begins with the loop's
        // first poll.
        fake::state().log.clear();
        EXPECT_EQ(runFrameLoop(deviceContext, scene), c.exitCode);
        EXPECT_EQ(fake::state().log, c.expected);
    }
    EXPECT_TRUE(fake::state().script.empty()) << "the loop ended before the queue was read out";
}

// In the last case the final NOTHING brings the quit instead of a frame: CLOSE_5 posted it, but
// PAINT was still ahead in the script.
INSTANTIATE_TEST_SUITE_P(
    Passes, FrameLoopTest,
    ::testing::Values(LoopCase{"QuitOnFirstPassDrawsNoFrame", 0, {}, {"peek QUIT:0"}, 0},
                      LoopCase{"MessagesAheadOfQuitAreHandledInOrder",
                               7,
                               {KEY_A, PAINT, KEY_A_UP},
                               handled(KEY_A) + handled(CHAR_A) + handled(PAINT) +
                                   handled(KEY_A_UP) + Log{"peek QUIT:7"},
                               7},
                      LoopCase{"FramesOnlyWhenTheQueueIsEmpty",
                               std::nullopt,
                               {NOTHING, F1, NOTHING, NOTHING, CLOSE_5, PAINT, NOTHING},
                               FRAME + handled(F1) + FRAME + FRAME + handled(CLOSE_5) +
                                   Log{"post-quit 5"} + handled(PAINT) + Log{"peek QUIT:5"},
                               5}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

} // namespace
