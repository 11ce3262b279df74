// What the two preloads that watch the real program share (tests/reliability/frame_probe.cpp and
// tests/support/program_probe.cpp): their settings from the environment, the library function a
// preload stands in front of, the stamp of each swap, and their reports, lines of "key value".
// Nothing here allocates, so that a preload adds nothing to a leak report.
#pragma once

#include <GL/glx.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace probe {

// The setting PELMORA_PROBE_<name>; null where it is not set.
inline const char* setting(const char* name) {
    char variable[64];
    std::snprintf(variable, sizeof variable, "PELMORA_PROBE_%s", name);
    return std::getenv(variable);
}

inline long long numberSetting(const char* name, long long absent) {
    const char* text = setting(name);
    return text ? std::atoll(text) : absent;
}

// The definition of name that the preload stands in front of.
template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

inline long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// One swap made: how many so far, this one included, and when it returned.
struct Swap {
    long long count;
    long long ns;
};

// Makes the swap with the library's own function (realSwap) and stamps it.
template <typename RealSwap> Swap swap(RealSwap realSwap) {
    static long long count = 0;
    realSwap();
    return Swap{++count, monotonicNs()};
}

// Makes the swap with the library's own glXSwapBuffers and stamps it.
inline Swap swap(Display* display, GLXDrawable drawable) {
    static const auto real = next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    return swap([&] { real(display, drawable); });
}

inline void writeAll(int fd, const char* text, int length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, static_cast<size_t>(length));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // the reader has gone; nothing to tell
        }
        text += written;
        length -= static_cast<int>(written);
    }
}

// One line of a report: "key value".
inline void report(int fd, const char* key, long long value) {
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %lld\n", key, value);
    writeAll(fd, line, length);
}

// A file opened for writing from the start, for a report or a count; -1 if it cannot be.
inline int createFile(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

} // namespace probe
