/*
 * Starts a program as a child process with the probe preloaded, waits for it to end, and gathers
 * the probe's figures and the child's error output into a ProbeReport. Both come through temporary
 * files that are read back by path once the child has ended, then removed. Trouble with the files,
 * the start or the time limit is recorded as a test failure and a report is still returned, so
 * callers check its status and figures.
 */
#include "probe_run.h"

#include <gtest/gtest.h>

#include "support/program_command.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Generous for a loaded machine; a healthy run takes a second or two.
constexpr auto RUN_LIMIT = std::chrono::seconds(120);

// This process's environment less any preload or probe setting of its own, then settings, each
// "NAME=value".
std::vector<std::string> probeEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // rfind at position 0 tests for a prefix. Inherited entries are dropped so that a name is
        // not present twice with an old value first.
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("PELMORA_PROBE_", 0) != 0) {
            env.push_back(text);
        }
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// The entries as posix_spawn takes them: pointers into strings, then null.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    // The pointers hold only while strings lives and is not changed.
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}
} // namespace

long long ProbeReport::get(const std::string& key) const {
    const auto found = values.find(key);
    return found == values.end() ? -1 : found->second;
}

ProbeReport runUnderProbe(const std::string& program, const std::vector<std::string>& settings) {
    ProbeReport report;
    // mkstemp writes the final name over the X's, so these have to be writable arrays.
    char path[] = "/tmp/pelmora-probe-XXXXXX";
    char errorsPath[] = "/tmp/pelmora-probe-errors-XXXXXX";
    const int reportFd = mkstemp(path);
    const int errorsFd = mkstemp(errorsPath);
    if (reportFd < 0 || errorsFd < 0) {
        ADD_FAILURE() << "cannot make a report file: " << std::strerror(errno);
        return report;
    }
    std::vector<std::string> all = {std::string("LD_PRELOAD=") + PROGRAM_PROBE,
                                    "PELMORA_PROBE_FD=3"};
    all.insert(all.end(), settings.begin(), settings.end());
    std::vector<std::string> env = probeEnvironment(all);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The number must agree with PELMORA_PROBE_FD above.
    posix_spawn_file_actions_adddup2(&actions, reportFd, 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorsFd, STDERR_FILENO);
    std::vector<std::string> command = programs::command(program);
    pid_t pid = 0;
    // The error number is returned, not left in errno. The two pointer vectors are temporaries
    // that last until the call is over; command and env own the text.
    const int spawned = posix_spawn(&pid, command[0].c_str(), &actions, nullptr,
                                    pointersTo(command).data(), pointersTo(env).data());
    posix_spawn_file_actions_destroy(&actions);
    close(reportFd);
    close(errorsFd);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        unlink(path);
        unlink(errorsPath);
        return report;
    }
    const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
    // 0 means the child still runs; its end, or an error from waitpid, leaves the loop.
    while (waitpid(pid, &report.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << program << " still runs after " << RUN_LIMIT.count() << " s";
            kill(pid, SIGKILL);
            // Reaps the killed child, so that status shows how it ended.
            waitpid(pid, &report.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream lines(path);
    std::string key;
    long long value = 0;
    // Stops at the first pair that does not parse. A key reported twice has two entries in lines
    // and its later figure in values.
    while (lines >> key >> value) {
        report.lines.emplace_back(key, value);
        report.values[key] = value;
    }
    unlink(path);
    std::ifstream errors(errorsPath);
    // Copies the bytes as they are, newlines included, since a test compares the whole text.
    report.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    unlink(errorsPath);
    return report;
}
