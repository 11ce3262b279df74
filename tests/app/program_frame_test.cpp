// A frame of the real program, counted from outside by the preloaded probe
// (support/program_probe.cpp) on the X display that scripts/test starts: the OpenGL calls of
// frame 100, and the heap allocations of our own code in frames 100 to 199.
// Both are exact: a frame makes the box renderer's calls for twenty boxes, the clear colour and
// the clear, and nothing else, and allocates nothing of ours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>

#include "probe_run.h"
#include "support/documented.h"

namespace {

// The frames whose allocations the probe counts (program_probe.cpp).
constexpr long FIRST_COUNTED_FRAME = 100;
constexpr long COUNTED_FRAMES = 100;

// Runs program until the probe has it close its window after the counted frames.
ProbeReport runCounted(const std::string& program) {
    return runUnderProbe(program, {"PELMORA_PROBE_SECONDS=0.001",
                                   "PELMORA_PROBE_ALLOCS=" + std::to_string(FIRST_COUNTED_FRAME)});
}

class ProgramFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "no X display: DISPLAY is not set (scripts/test starts Xvfb for the tests)";
    }

    // The run ended by the program's own shutdown, and the probe counted what it was asked to.
    static void expectCountedRun(const ProbeReport& report) {
        EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0)
            << "wait status " << report.status;
        EXPECT_GE(report.get("swaps"), FIRST_COUNTED_FRAME + COUNTED_FRAMES)
            << "the probe never closed the window";
        EXPECT_EQ(report.get("allocs.in_force"), 1) << "the allocation counter was not in force";
        EXPECT_EQ(report.get("allocs.frames"), COUNTED_FRAMES);
    }
};

// One run counts both: the calls of one frame are the box renderer's for every box and the clear,
// and nothing else; and our own code allocates nothing in a frame.
TEST_F(ProgramFrame, OneFrameMakesTheDocumentedCallsAndNoAllocationOfOurs) {
    const ProbeReport report = runCounted(PELMORA);
    expectCountedRun(report);

    std::map<std::string, long long> expected;
    for (const auto& [name, calls] : glCallsInAFrame()) {
        expected["gl." + name] = calls;
    }
    for (const auto& [key, calls] : expected) {
        ASSERT_GE(report.get(key), 0) << key << " was not watched";
    }
    for (const auto& [key, calls] : report.values) {
        if (key.rfind("gl.", 0) == 0) {
            const auto want = expected.find(key);
            EXPECT_EQ(calls, want == expected.end() ? 0 : want->second) << key;
        }
    }

    EXPECT_EQ(report.get("allocs.ours.count"), 0)
        << report.get("allocs.ours.bytes") << " bytes in " << COUNTED_FRAMES << " frames";
}

// The same count in a copy of the program that allocates once in every frame (planted_allocation).
TEST_F(ProgramFrame, OneAllocationOfOursAFrameIsSeen) {
    const ProbeReport report = runCounted(PELMORA_PLANTED_ALLOCATION);
    expectCountedRun(report);
    EXPECT_EQ(report.get("allocs.ours.count"), COUNTED_FRAMES);
}

} // namespace
