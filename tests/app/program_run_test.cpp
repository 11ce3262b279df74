// The real program's start and end, watched from outside by the preloaded probe
// (support/program_probe.cpp) on the X display that scripts/test starts: the scene it builds
// comes from the calendar clock in whole seconds, its first frame is drawn with the documented
// view, its frames are paced by the display where the driver allows, and its shutdown releases
// the OpenGL context, then the window, then the physics scene.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "probe_run.h"
#include "support/documented.h"

namespace {

class ProgramRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "no X display: DISPLAY is not set (scripts/test starts Xvfb for the tests)";
    }

    // A run to the probe's close, past the first frames; ended by the program's own shutdown.
    static ProbeReport runOnce(const std::vector<std::string>& settings) {
        std::vector<std::string> all = {"PELMORA_PROBE_SECONDS=0.001"};
        all.insert(all.end(), settings.begin(), settings.end());
        ProbeReport report = runUnderProbe(PELMORA, all);
        EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0)
            << "wait status " << report.status;
        EXPECT_GE(report.get("swaps"), 1) << "the probe never closed the window";
        return report;
    }
};

// The clock is the probe's, so no test waits for a second to pass: starts within one second
// build the same scene, and starts a second or more apart different ones.
TEST_F(ProgramRun, SceneComesFromTheClockInWholeSeconds) {
    const long long now = static_cast<long long>(std::time(nullptr));
    struct Start {
        long long clock;
        long long fingerprint;
    };
    std::vector<Start> starts = {{now, 0}, {now, 0}, {now + 1, 0}, {now + 86400, 0}};
    for (Start& start : starts) {
        SCOPED_TRACE(testing::Message() << "clock " << start.clock);
        const ProbeReport report = runOnce({"PELMORA_PROBE_CLOCK=" + std::to_string(start.clock)});
        EXPECT_EQ(report.get("scene.matrices"), SCENE_BOXES) << "the first frame drew no scene";
        start.fingerprint = report.get("scene.fingerprint");
        ASSERT_GE(start.fingerprint, 0) << "no fingerprint of the first frame";
    }
    EXPECT_EQ(starts[0].fingerprint, starts[1].fingerprint)
        << "two starts in the same second built different scenes";
    for (std::size_t later = 2; later < starts.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (starts[earlier].clock != starts[later].clock) {
                EXPECT_NE(starts[earlier].fingerprint, starts[later].fingerprint)
                    << "starts at " << starts[earlier].clock << " and " << starts[later].clock
                    << " built the same scene";
            }
        }
    }
}

// The first frame is drawn in a viewport of the window's whole 640 x 480 from its lower-left
// corner, through gluPerspective(40, 4/3, near, far): the matrix GLU documents, f = cot(fovy / 2)
// over the aspect and f on the diagonal, (far + near) / (near - far) and 2 far near / (near - far)
// for depth, and -1 that makes w the distance.
TEST_F(ProgramRun, FirstFrameIsDrawnWithTheWholeWindowAndAFortyDegree4To3Perspective) {
    const ProbeReport report = runOnce({});
    const std::array<long long, 4> viewport = {0, 0, VIEWPORT_WIDTH, VIEWPORT_HEIGHT};
    for (std::size_t i = 0; i < viewport.size(); ++i) {
        EXPECT_EQ(report.get("view.viewport." + std::to_string(i)), viewport[i])
            << "viewport element " << i << " (x, y, width, height)";
    }
    const double f = 1 / std::tan(FOV_Y_DEGREES / 2 * std::acos(-1.0) / 180);
    const double aspect = double(VIEWPORT_WIDTH) / VIEWPORT_HEIGHT;
    std::array<double, 16> projection{};
    projection[0] = f / aspect;
    projection[5] = f;
    projection[10] = (FAR_PLANE + NEAR_PLANE) / (NEAR_PLANE - FAR_PLANE);
    projection[11] = -1;
    projection[14] = 2 * FAR_PLANE * NEAR_PLANE / (NEAR_PLANE - FAR_PLANE);
    // The context keeps its matrices in floats.
    constexpr double TOLERANCE = 1e-6;
    for (std::size_t i = 0; i < projection.size(); ++i) {
        const long long billionths = report.get("view.projection." + std::to_string(i));
        ASSERT_NE(billionths, -1) << "no projection element " << i << " reported";
        EXPECT_NEAR(double(billionths) / 1e9, projection[i], TOLERANCE)
            << "projection element " << i << " (column-major)";
    }
}

// Frames paced by the display, one a refresh, where the driver lets the interval be set: the
// simulation moves one step a frame, and unpaced frames would run it many times too fast. Each
// extension that sets it, offered alone, as drivers do; and none asked of a driver that offers
// none (Xvfb's).
struct IntervalCase {
    const char* name;
    const char* offered; // PELMORA_PROBE_SWAP_CONTROL; null: the driver's own extensions
    long long throughEXT, throughMESA;
};

void PrintTo(const IntervalCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramSwapInterval : public ProgramRun,
                            public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(ProgramSwapInterval, IsOneRefreshAFrameWhereTheDriverLetsItBeSet) {
    const IntervalCase& c = GetParam();
    std::vector<std::string> settings;
    if (c.offered) {
        settings.push_back(std::string("PELMORA_PROBE_SWAP_CONTROL=") + c.offered);
    }
    const ProbeReport report = runOnce(settings);
    EXPECT_EQ(report.get("swap_interval.ext"), c.throughEXT) << "-1: not asked";
    EXPECT_EQ(report.get("swap_interval.mesa"), c.throughMESA) << "-1: not asked";
}

INSTANTIATE_TEST_SUITE_P(Extensions, ProgramSwapInterval,
                         ::testing::Values(IntervalCase{"EXT", "EXT", 1, -1},
                                           IntervalCase{"MESA", "MESA", -1, 1},
                                           IntervalCase{"NoneOffered", nullptr, -1, -1}),
                         [](const ::testing::TestParamInfo<IntervalCase>& info) {
                             return std::string(info.param.name);
                         });

// Another client destroys the window between two frames, as the next one begins: the driver finds
// out first, asking about the window as it draws, and the run ends there and then, with 1 and its
// one line, every time; never a crash, never a second line. (Testing's Mesa 26 drew on into
// buffers of whatever size its failed question left, and crashed some runs in twenty.)
TEST_F(ProgramRun, AWindowDestroyedBetweenFramesEndsTheRunWithItsLine) {
    constexpr int RUNS = 8;
    for (int run = 1; run <= RUNS; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const ProbeReport report = runUnderProbe(PELMORA, {"PELMORA_PROBE_DESTROY_AT_FRAME=5"});
        ASSERT_EQ(report.get("destroyed_at_frame"), 5) << "the probe destroyed no window";
        ASSERT_TRUE(WIFEXITED(report.status))
            << "ended by signal " << (WIFSIGNALED(report.status) ? WTERMSIG(report.status) : 0);
        EXPECT_EQ(WEXITSTATUS(report.status), 1);
        EXPECT_EQ(report.errors,
                  "pelmora: the run cannot go on: the window was destroyed by another X client\n");
    }
}

// The contexts first, then the window, then the scene, each once: the scene goes as the entry
// function returns, after the window it was drawn in.
TEST_F(ProgramRun, ShutdownReleasesTheContextThenTheWindowThenTheScene) {
    const ProbeReport report = runOnce({});
    std::vector<std::string> releases;
    for (const auto& [key, order] : report.lines) {
        if (key.rfind("release.", 0) == 0) {
            releases.push_back(key.substr(8));
        }
    }
    const std::vector<std::string> expected = {"glXDestroyContext", "XDestroyWindow",
                                               "dJointGroupDestroy", "dWorldDestroy"};
    EXPECT_EQ(releases, expected);
}

} // namespace
