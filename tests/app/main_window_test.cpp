/*
 * Checks opening and closing the main window as a whole: class, window, then OpenGL context, with
 * the release in reverse. The expected logs are joined from the step lists below, so a failure
 * case reads as the steps reached plus the cleanup of what they made. Unlike createGLContext,
 * openMainWindow cleans up after itself when a step fails and returns a text naming that step. The
 * last test runs a separate program to see that the entry point prints this text and exits with 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/window.h"
#include "app/window_proc.h"
#include "fake_platform.h"
#include "support/program_command.h"

namespace {

using Log = std::vector<std::string>;

// Registering comes last because the class carries the icon, cursor and brush fetched before it; a
// refused registration therefore still logs all four steps.
const Log CLASS_STEPS{"icon application", "cursor arrow", "brush black", "register Kesmor"};
const std::string CREATE_WINDOW = "create-window Kesmor Pelmora 0x90c80000 200 200 640 480";
const Log CONTEXT_STEPS{"get-dc window", "choose dc", "set dc 3", "create-context dc",
                        "make-current dc context"};
// The device context belongs to the window, so it is released while the window still exists.
const Log CLOSE_STEPS{"make-current null null", "delete context", "release window dc",
                      "destroy-window window"};

Log concat(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(MainWindow, OpensClassWindowAndContextInStartUpOrderAndClosesContextsFirst) {
    fake::reset();
    MainWindow opened;
    EXPECT_EQ(openMainWindow(opened), "");
    EXPECT_EQ(fake::state().log, concat({CLASS_STEPS, {CREATE_WINDOW}, CONTEXT_STEPS}));
    ASSERT_NE(opened.window, nullptr);
    // This query logs an event of its own; the log has been compared already and is cleared again
    // before the close.
    EXPECT_EQ(opened.deviceContext, getDeviceContext(opened.window));
    EXPECT_NE(opened.renderContext, nullptr);

    ASSERT_EQ(fake::state().classes.size(), 1u);
    const WindowClass& registered = fake::state().classes[0];
    EXPECT_EQ(registered.style, CLASS_OWN_DEVICE_CONTEXT);
    EXPECT_EQ(registered.proc, &windowProc);
    EXPECT_EQ(registered.icon, fake::stockIcon());
    EXPECT_EQ(registered.cursor, fake::stockCursor());
    EXPECT_EQ(registered.background, fake::stockBrush());

    fake::state().log.clear();
    closeMainWindow(opened);
    EXPECT_EQ(fake::state().log, CLOSE_STEPS);
}

struct OpenFailure {
    const char* name;
    bool classTaken; // a class of the same name is registered already, so registering fails
    fake::Fail step;
    std::string error;
    Log log; // every step tried, the failing one, and the release of what it had made
};

void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.name;
}

class MainWindowFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(MainWindowFailure, SaysWhichStepFailedAndLeavesNothingOpen) {
    const OpenFailure& c = GetParam();
    fake::reset();
    if (c.classTaken) {
        WindowClass taken{};
        taken.proc = &windowProc;
        taken.name = WINDOW_CLASS_NAME;
        ASSERT_TRUE(registerWindowClass(taken));
        fake::state().log.clear();
    }
    fake::state().failAt = c.step;
    MainWindow opened;
    // The part after the colon is the platform's own reason; the part before it tells which step
    // failed.
    EXPECT_EQ(openMainWindow(opened), c.error + ": stand-in failure");
    EXPECT_EQ(fake::state().log, c.log);
    // The handles must read null after a failure, above all in ContextNotCurrent, where all three
    // objects had been made and released again: a stale handle would invite a second release.
    EXPECT_EQ(opened.window, nullptr);
    EXPECT_EQ(opened.deviceContext, nullptr);
    EXPECT_EQ(opened.renderContext, nullptr);
}

// Cleanup grows with progress. WindowRefused has nothing to release, NoDeviceContext drops the
// current context and destroys the window but has no device context to release, and
// ContextNotCurrent goes through the whole of CLOSE_STEPS.
INSTANTIATE_TEST_SUITE_P(
    Steps, MainWindowFailure,
    ::testing::Values(
        // The class is refused though a window of the taken class could still be made: start-up
        // stops at the class.
        OpenFailure{"ClassRefused", true, fake::Fail::NONE, "cannot register the window class",
                    CLASS_STEPS},
        OpenFailure{"WindowRefused", false, fake::Fail::WINDOW, "cannot create the window",
                    concat({CLASS_STEPS, {CREATE_WINDOW}})},
        OpenFailure{"NoDeviceContext", false, fake::Fail::DEVICE_CONTEXT,
                    "cannot create the OpenGL context",
                    concat({CLASS_STEPS,
                            {CREATE_WINDOW, "get-dc window", "make-current null null",
                             "destroy-window window"}})},
        OpenFailure{"ContextNotCurrent", false, fake::Fail::CURRENT,
                    "cannot create the OpenGL context",
                    concat({CLASS_STEPS, {CREATE_WINDOW}, CONTEXT_STEPS, CLOSE_STEPS})}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return info.param.name; });

// The entry point itself, on the stand-in platform with the class name taken: it says that the
// class failed, not the window, and ends with 1 before any scene or frame.
TEST(MainWindow, EntryPointReportsARefusedClassAsSuch) {
    // popen captures standard output only, so the shell joins standard error to it. The comparison
    // below covers both streams, and an additional message on either would fail it.
    std::FILE* run = popen((programs::shellCommand(PELMORA_CLASS_TAKEN) + " 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[256];
    // Reads to end of file before pclose; a line longer than the buffer arrives in pieces and is
    // joined again.
    while (std::fgets(buffer, sizeof buffer, run)) {
        output += buffer;
    }
    const int status = pclose(run);
    EXPECT_EQ(output, "pelmora: cannot register the window class: stand-in failure\n");
    // The exit code has a meaning only if the program ended by exiting, hence the assertion before
    // it is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
