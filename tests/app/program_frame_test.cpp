// A frame of the real program, counted from outside by the preloaded probe
// (support/program_probe.cpp) on the X display that scripts/test starts: the OpenGL calls of
// frame 100, and the heap allocations of our own code in frames 100 to 199.
// Both are exact: a frame makes the box renderer's calls for twenty boxes, the clear colour and
// the clear, and nothing else, and allocates nothing of ours.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/documented.h"
#include "support/probe_environment.h"

namespace {

// The frames whose allocations the probe counts (program_probe.cpp).
constexpr long FIRST_COUNTED_FRAME = 100;
constexpr long COUNTED_FRAMES = 100;
// Generous for a loaded machine; a healthy run takes a second or two.
constexpr auto RUN_LIMIT = std::chrono::seconds(120);

struct Report {
    int status = -1; // as waitpid gives it
    std::map<std::string, long long> values;

    // The probe's figure, or -1 where it reported none.
    long long get(const std::string& key) const {
        const auto found = values.find(key);
        return found == values.end() ? -1 : found->second;
    }
};

// Runs program with the probe preloaded until the probe has it close its window after the counted
// frames, and reads the probe's report.
Report runUnderProbe(const std::string& program) {
    Report report;
    char path[] = "/tmp/pelmora-probe-XXXXXX";
    const int reportFd = mkstemp(path);
    if (reportFd < 0) {
        ADD_FAILURE() << "cannot make a report file: " << std::strerror(errno);
        return report;
    }
    std::vector<std::string> env =
        probeEnvironment({std::string("LD_PRELOAD=") + PROGRAM_PROBE, "PELMORA_PROBE_FD=3",
                          "PELMORA_PROBE_SECONDS=0.001",
                          "PELMORA_PROBE_ALLOCS=" + std::to_string(FIRST_COUNTED_FRAME)});

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reportFd, 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> command = {program};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                    pointersTo(command).data(), pointersTo(env).data());
    posix_spawn_file_actions_destroy(&actions);
    close(reportFd);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        unlink(path);
        return report;
    }
    const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
    while (waitpid(pid, &report.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << program << " still runs after " << RUN_LIMIT.count() << " s";
            kill(pid, SIGKILL);
            waitpid(pid, &report.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream lines(path);
    std::string key;
    long long value = 0;
    while (lines >> key >> value) {
        report.values[key] = value;
    }
    unlink(path);
    return report;
}

class ProgramFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "no X display: DISPLAY is not set (scripts/test starts Xvfb for the tests)";
    }

    // The run ended by the program's own shutdown, and the probe counted what it was asked to.
    static void expectCountedRun(const Report& report) {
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
    const Report report = runUnderProbe(PELMORA);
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
    const Report report = runUnderProbe(PELMORA_PLANTED_ALLOCATION);
    expectCountedRun(report);
    EXPECT_EQ(report.get("allocs.ours.count"), COUNTED_FRAMES);
}

} // namespace
