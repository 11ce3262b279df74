// Runs whole programs under the swap probe and measures each run from outside: the time from the
// spawn to the first byte on standard output (the banner) and to the end of the first buffer
// swap, the swap rate over the probe's seconds, the exit status, and the peak resident memory the
// kernel reports for the finished process. The programs are run in turns, after one warm-up turn
// that is not timed, and each figure is the median of the timed runs. The warm-up turn also has
// the probe count what a frame does (its OpenGL calls, its heap allocations by owner), which the
// counting would slow.
//
// program_run RESULT_FILE PROBE RUNS SECONDS NAME=PATH...
//
// PROBE is the probe library preloaded into Linux programs (tests/support/program_probe.cpp), or
// for Windows programs LAUNCHER+PROBE_DLL: each program is then run under Wine by the launcher
// (wine_launch.cpp), which loads the probe (wine_probe.cpp) into it; that probe reports on
// standard error, and its peak working set stands for the peak resident memory, Wine's own
// processes being apart.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/results.h"
#include "support/probe_environment.h"

namespace {

constexpr int PROBE_FD = 3;          // where the preloaded probe writes
constexpr double GRACE_SECONDS = 30; // past the probe's seconds, a run counts as hung

struct Run {
    bool ok = false;
    double bannerMs = 0;
    double firstFrameMs = 0;
    double fps = 0;
    double peakRssMb = 0;
    std::map<std::string, long long> counts; // what the probe counted of frames: gl.*, allocs.*
};

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// How the programs are run and watched: with the probe preloaded, or under Wine by the launcher.
struct Probe {
    std::string library;  // preloaded; empty under Wine
    std::string launcher; // under Wine: wine_launch.exe and the probe DLL
    std::string windowsLibrary;
    bool underWine() const { return !launcher.empty(); }
    int fd() const { return underWine() ? STDERR_FILENO : PROBE_FD; }
};

Probe probeOf(const std::string& text) {
    const std::size_t plus = text.find('+');
    if (plus == std::string::npos) {
        return Probe{text, "", ""};
    }
    return Probe{"", text.substr(0, plus), text.substr(plus + 1)};
}

std::vector<std::string> childEnvironment(const Probe& probe, const std::string& seconds) {
    std::vector<std::string> settings = {"PELMORA_PROBE_FD=" + std::to_string(probe.fd()),
                                         "PELMORA_PROBE_SECONDS=" + seconds};
    if (!probe.underWine()) {
        settings.push_back("LD_PRELOAD=" + probe.library);
    }
    return probeEnvironment(settings);
}

// Reads "key value" lines from the probe.
void parseProbe(const std::string& text, std::map<std::string, long long>& values) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        const std::string line = text.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            values[line.substr(0, space)] = std::atoll(line.c_str() + space + 1);
        }
        start = end + 1;
    }
}

// Adds the complete lines of pending to text; a key alone is given the time it arrived.
void takeLines(std::string& pending, std::string& text) {
    std::size_t end = 0;
    while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // Windows' line ends
        }
        if (line.find(' ') == std::string::npos) {
            line += " " + std::to_string(monotonicNs());
        }
        text += line + "\n";
    }
}

Run runOnce(const Probe& probe, const std::string& path, std::vector<std::string> envText,
            double seconds) {
    int out[2];
    int probeOut[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(probeOut, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, probeOut[1], probe.fd());
    std::vector<char*> env = pointersTo(envText);
    std::vector<std::string> command = {path};
    if (probe.underWine()) {
        command = {"wine", probe.launcher, probe.windowsLibrary, path};
    }
    std::vector<char*> argv = pointersTo(command);

    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(probeOut[1]);
    Run run;
    if (spawned != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(spawned));
        close(out[0]);
        close(probeOut[0]);
        return run;
    }

    long long banner = 0;
    std::string probeText;
    std::string pending;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {probeOut[0], POLLIN, 0}};
    const long long deadline = start + static_cast<long long>((seconds + GRACE_SECONDS) * 1e9);
    int open = 2;
    bool hung = false;
    while (open > 0) {
        const long long left = deadline - monotonicNs();
        if (left <= 0) {
            hung = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left / 1000000) + 1) < 0 && errno != EINTR) {
            break;
        }
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) {
                continue;
            }
            char buffer[512];
            const ssize_t got = read(fd.fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fd.fd);
                fd.fd = -1;
                --open;
            } else if (fd.fd == out[0]) {
                if (!banner) {
                    banner = monotonicNs();
                }
            } else {
                pending.append(buffer, static_cast<std::size_t>(got));
                takeLines(pending, probeText);
            }
        }
    }
    if (hung) {
        kill(pid, SIGKILL);
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);

    std::map<std::string, long long> values;
    parseProbe(probeText, values);
    const long long first = values["first_swap_ns"];
    const long long last = values["last_swap_ns"];
    const long long swaps = values["swaps"];
    run.ok = !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0 && banner && first &&
             last > first && swaps > 1;
    if (!run.ok) {
        std::fprintf(stderr, "%s: run failed (status %d%s)\n", path.c_str(), status,
                     hung ? ", hung" : "");
        return run;
    }
    run.bannerMs = (banner - start) / 1e6;
    run.firstFrameMs = (first - start) / 1e6;
    run.fps = static_cast<double>(swaps - 1) / ((last - first) / 1e9);
    const auto workingSet = values.find("peak_rss_kb");
    run.peakRssMb = (workingSet != values.end() ? static_cast<double>(workingSet->second)
                                                : static_cast<double>(usage.ru_maxrss)) /
                    1024.0; // kibibytes
    for (const auto& [key, value] : values) {
        if (key.rfind("gl.", 0) == 0 || key.rfind("allocs.", 0) == 0) {
            run.counts[key] = value;
        }
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s RESULT_FILE PROBE RUNS SECONDS NAME=PATH...\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    ResultFile results(argv[1]);
    const Probe probe = probeOf(argv[2]);
    const int runs = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const std::vector<std::string> env = childEnvironment(probe, argv[4]);

    std::vector<std::pair<std::string, std::string>> programs;
    for (int i = 5; i < argc; ++i) {
        const std::string program = argv[i];
        const std::size_t equals = program.find('=');
        programs.emplace_back(program.substr(0, equals), program.substr(equals + 1));
    }
    std::vector<std::string> countingEnv = env;
    countingEnv.push_back("PELMORA_PROBE_ALLOCS=1000"); // settled, as alloc_bench's frames
    std::map<std::string, std::vector<Run>> done;
    for (int turn = 0; turn <= runs; ++turn) {
        for (const auto& [name, path] : programs) {
            const Run run = runOnce(probe, path, turn == 0 ? countingEnv : env, seconds);
            if (turn > 0) {
                done[name].push_back(run);
                continue;
            }
            for (const auto& [key, value] : run.counts) {
                results.put("program/" + name + "." + key, static_cast<double>(value));
            }
        }
    }
    int status = 0;
    for (const auto& [name, path] : programs) {
        std::vector<double> banner, firstFrame, fps, rss;
        int failed = 0;
        for (const Run& run : done[name]) {
            if (!run.ok) {
                ++failed;
                continue;
            }
            banner.push_back(run.bannerMs);
            firstFrame.push_back(run.firstFrameMs);
            fps.push_back(run.fps);
            rss.push_back(run.peakRssMb);
        }
        const std::string prefix = "program/" + name + ".";
        results.put(prefix + "runs", static_cast<double>(banner.size()));
        results.put(prefix + "failed", failed);
        if (banner.empty()) {
            status = 1;
            continue;
        }
        results.put(prefix + "banner_ms", median(banner));
        results.put(prefix + "first_frame_ms", median(firstFrame));
        results.put(prefix + "fps", median(fps));
        results.put(prefix + "peak_rss_mb", median(rss));
    }
    return status;
}
