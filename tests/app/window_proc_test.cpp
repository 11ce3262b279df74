/*
 * Calls the window procedure directly with one message per case and checks its answer and what it
 * asked of the platform. The cases fall into three groups: messages answered with 0 and no effect,
 * messages that post a quit, and messages handed to the default procedure, whose answer must come
 * back unchanged.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/window_proc.h"
#include "fake_platform.h"

namespace {

// Differs from the 0 that handled messages return, so a passed-on answer cannot be mistaken for
// the procedure's own.
constexpr MessageResult DEFAULT_ANSWER = 0x5eed;

struct ProcCase {
    const char* name;
    std::uint32_t message;
    MessageParam wParam;
    MessageParam lParam;
    MessageResult answer;
    std::vector<std::string> effects; // what the procedure asked of the platform
};

void PrintTo(const ProcCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowProcTest : public ::testing::TestWithParam<ProcCase> {
  protected:
    void SetUp() override {
        fake::reset();
        window_ = fake::makeWindow(windowProc);
        ASSERT_NE(window_, nullptr);
        fake::state().log.clear(); // creation's own MSG_CREATE is not the case under test
        fake::state().defaultResult = DEFAULT_ANSWER;
    }

    WindowHandle window_ = nullptr;
};

TEST_P(WindowProcTest, AnswersAndPostsAsTheMessageRequires) {
    const ProcCase& c = GetParam();
    EXPECT_EQ(windowProc(window_, c.message, c.wParam, c.lParam), c.answer);
    EXPECT_EQ(fake::state().log, c.effects);
    // The log text does not name the window, so the handle given to the default procedure is
    // checked separately.
    if (c.answer == DEFAULT_ANSWER) {
        EXPECT_EQ(fake::state().defaultWindow, window_);
    }
}

// For a swallowed message the empty log also proves that the default procedure was not called.
const std::vector<std::string> NONE{};
const std::vector<std::string> QUIT_0{"post-quit 0"};

// The message decides before the key does: KEY_F4 is swallowed as MSG_KEYDOWN but passed on as
// MSG_SYSKEYDOWN, and KEY_ESCAPE quits when pressed but not when released. Non-zero parameters
// show that both arrive unaltered; the log prints them in decimal, so 0xF060 reads 61536 and
// 0x12345678 reads 305419896.
INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProcTest,
    ::testing::Values(
        ProcCase{"Create", MSG_CREATE, 0, 0, 0, NONE},
        ProcCase{"CloseQuitsWithZero", MSG_CLOSE, 0, 0, 0, QUIT_0},
        ProcCase{"DestroyPostsNothing", MSG_DESTROY, 0, 0, 0, NONE},
        ProcCase{"EscapeQuitsWithZero", MSG_KEYDOWN, KEY_ESCAPE, 0, 0, QUIT_0},
        ProcCase{"RepeatedEscapeQuitsToo", MSG_KEYDOWN, KEY_ESCAPE, 1, 0, QUIT_0},
        ProcCase{"CharacterKeySwallowed", MSG_KEYDOWN, 'a', 0, 0, NONE},
        ProcCase{"ReturnSwallowed", MSG_KEYDOWN, KEY_RETURN, 0, 0, NONE},
        ProcCase{"F4Swallowed", MSG_KEYDOWN, KEY_F4, 0, 0, NONE},
        ProcCase{"PaintPassedOn", MSG_PAINT, 3, 4, DEFAULT_ANSWER, {"default PAINT:3:4"}},
        ProcCase{"AltF4PassedOn",
                 MSG_SYSKEYDOWN,
                 KEY_F4,
                 0,
                 DEFAULT_ANSWER,
                 {"default SYSKEYDOWN:260:0"}},
        ProcCase{"EscapeReleasePassedOn",
                 MSG_KEYUP,
                 KEY_ESCAPE,
                 7,
                 DEFAULT_ANSWER,
                 {"default KEYUP:27:7"}},
        ProcCase{"CharPassedOn", MSG_CHAR, 'a', 0, DEFAULT_ANSWER, {"default CHAR:97:0"}},
        ProcCase{"SystemMessagePassedOn",
                 MSG_SYSTEM,
                 0xF060,
                 0x12345678,
                 DEFAULT_ANSWER,
                 {"default SYSTEM:61536:305419896"}}),
    [](const ::testing::TestParamInfo<ProcCase>& info) { return std::string(info.param.name); });

} // namespace
