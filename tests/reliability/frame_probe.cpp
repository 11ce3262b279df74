// A test-only preload that watches the real program from the outside, through the SDL calls the
// platform layer makes: it counts the frames shown (SDL_GL_SwapWindow) and the input events taken
// (SDL_PollEvent), and how often frames were drawn in between input events. Settings come from
// the environment:
//   PELMORA_PROBE_REPORT  file that receives one line of counts when the process exits normally;
//   PELMORA_PROBE_COUNT   file that always holds the number of frames shown so far;
//   PELMORA_PROBE_HOLD    path P: at the first poll for events, before the first frame can be
//                         drawn, create P.ready and wait (at most HOLD_LIMIT_MS) for P.go.
// It makes no heap allocation of its own, so that it adds nothing to a leak report.
#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr long HOLD_LIMIT_MS = 30000;
constexpr long HOLD_POLL_MS = 5;

struct Counts {
    long swaps = 0;
    long keyDowns = 0; // Escape not included
    long keyUps = 0;
    long motions = 0;
    long escapes = 0;
    long swapsBeforeEscape = -1; // frames shown when the first Escape was taken
    long swapsSinceInput = 0;
    long gaps = 0;          // input events that came after frames drawn since the previous one
    long framesBetween = 0; // frames drawn between one input event and the next
    bool sawInput = false;
    bool polled = false;
};

Counts counts;
int countFd = -1;

template <typename Function> Function next(const char* name) {
    // RTLD_NEXT: the definition this preload stands in front of.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void writeAll(int fd, const char* text, int length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, static_cast<size_t>(length));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<int>(written);
    }
}

void writeFile(const char* path, const char* text, int length) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeAll(fd, text, length);
        close(fd);
    }
}

void sleepMs(long ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

void hold(const char* path) {
    char ready[4096];
    char go[4096];
    std::snprintf(ready, sizeof ready, "%s.ready", path);
    std::snprintf(go, sizeof go, "%s.go", path);
    writeFile(ready, "", 0);
    for (long waited = 0; waited < HOLD_LIMIT_MS && access(go, F_OK) != 0; waited += HOLD_POLL_MS) {
        sleepMs(HOLD_POLL_MS);
    }
}

void noteInput() {
    if (counts.sawInput && counts.swapsSinceInput > 0) {
        ++counts.gaps;
        counts.framesBetween += counts.swapsSinceInput;
    }
    counts.sawInput = true;
    counts.swapsSinceInput = 0;
}

void noteEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            if (counts.escapes++ == 0) {
                counts.swapsBeforeEscape = counts.swaps;
            }
        } else {
            ++counts.keyDowns;
            noteInput();
        }
        break;
    case SDL_KEYUP:
        if (event.key.keysym.sym != SDLK_ESCAPE) {
            ++counts.keyUps;
            noteInput();
        }
        break;
    case SDL_MOUSEMOTION:
        ++counts.motions;
        noteInput();
        break;
    default:
        break;
    }
}

__attribute__((destructor)) void report() {
    if (countFd >= 0) {
        close(countFd);
    }
    // Only the program reports: a launcher that inherited the preload (timeout, env) never polls.
    const char* path = std::getenv("PELMORA_PROBE_REPORT");
    if (!path || !counts.polled) {
        return;
    }
    char line[512];
    const int length = std::snprintf(
        line, sizeof line,
        "swaps=%ld keydowns=%ld keyups=%ld motions=%ld escapes=%ld swaps_before_escape=%ld "
        "gaps=%ld frames_between=%ld\n",
        counts.swaps, counts.keyDowns, counts.keyUps, counts.motions, counts.escapes,
        counts.swapsBeforeEscape, counts.gaps, counts.framesBetween);
    writeFile(path, line, length);
}

} // namespace

extern "C" {

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto real = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    real(window);
    ++counts.swaps;
    ++counts.swapsSinceInput;
    if (const char* path = std::getenv("PELMORA_PROBE_COUNT")) {
        if (countFd < 0) {
            countFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        if (countFd >= 0) {
            char text[32];
            // Fixed width, so that a reader never sees a shorter number's leftovers.
            const int length = std::snprintf(text, sizeof text, "%20ld\n", counts.swaps);
            if (pwrite(countFd, text, static_cast<size_t>(length), 0) < 0) {
                close(countFd);
                countFd = -1;
            }
        }
    }
}

int SDL_PollEvent(SDL_Event* event) {
    static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    if (!counts.polled) {
        counts.polled = true;
        if (const char* path = std::getenv("PELMORA_PROBE_HOLD")) {
            hold(path);
        }
    }
    const int result = real(event);
    if (result && event) {
        noteEvent(*event);
    }
    return result;
}
}
