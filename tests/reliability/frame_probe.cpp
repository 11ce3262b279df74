// A test-only preload that watches the real program from the outside, through the X and GLX calls
// the platform layer makes: it counts the frames shown (glXSwapBuffers) and the input events
// taken (XNextEvent), and how often frames were drawn in between input events. Settings come from
// the environment:
//   PELMORA_PROBE_REPORT  file that receives the counts, a line "key value" each, when the process
//                         exits normally;
//   PELMORA_PROBE_COUNT   file that always holds the number of frames shown so far;
//   PELMORA_PROBE_HOLD    path P: at the first poll for events once the OpenGL context is current,
//                         before the first frame can be drawn, create P.ready and wait (at most
//                         HOLD_LIMIT_MS) for P.go.
// It makes no heap allocation of its own, so that it adds nothing to a leak report.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "support/probe.h"

namespace {

constexpr long HOLD_LIMIT_MS = 30000;
constexpr long HOLD_POLL_MS = 5;

struct Counts {
    long swaps = 0;
    long keyDowns = 0; // Escape not included
    long keyUps = 0;
    long escapes = 0;
    long swapsBeforeEscape = -1; // frames shown when the first Escape was taken
    long swapsSinceInput = 0;
    long gaps = 0;          // input events that came after frames drawn since the previous one
    long framesBetween = 0; // frames drawn between one input event and the next
    bool sawInput = false;
    bool polled = false;  // the program polled for events with its context current
    bool current = false; // its OpenGL context was made current
};

Counts counts;
int countFd = -1;

void sleepMs(long ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

void hold(const char* path) {
    char ready[4096];
    char go[4096];
    std::snprintf(ready, sizeof ready, "%s.ready", path);
    std::snprintf(go, sizeof go, "%s.go", path);
    const int made = probe::createFile(ready);
    if (made >= 0) {
        close(made);
    }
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

void noteEvent(const XEvent& event) {
    switch (event.type) {
    case KeyPress:
        if (XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Escape) {
            if (counts.escapes++ == 0) {
                counts.swapsBeforeEscape = counts.swaps;
            }
        } else {
            ++counts.keyDowns;
            noteInput();
        }
        break;
    case KeyRelease:
        if (XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) != XK_Escape) {
            ++counts.keyUps;
            noteInput();
        }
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
    const char* path = probe::setting("REPORT");
    if (!path || !counts.polled) {
        return;
    }
    const int fd = probe::createFile(path);
    if (fd < 0) {
        return;
    }
    const struct {
        const char* key;
        long value;
    } lines[] = {{"swaps", counts.swaps},
                 {"keydowns", counts.keyDowns},
                 {"keyups", counts.keyUps},
                 {"escapes", counts.escapes},
                 {"swaps_before_escape", counts.swapsBeforeEscape},
                 {"gaps", counts.gaps},
                 {"frames_between", counts.framesBetween}};
    for (const auto& line : lines) {
        probe::report(fd, line.key, line.value);
    }
    close(fd);
}

} // namespace

extern "C" {

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    counts.swaps = probe::swap(display, drawable).count;
    ++counts.swapsSinceInput;
    if (const char* path = probe::setting("COUNT")) {
        if (countFd < 0) {
            countFd = probe::createFile(path);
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

Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context) {
    static auto real = probe::next<Bool (*)(Display*, GLXDrawable, GLXContext)>("glXMakeCurrent");
    counts.current = counts.current || context != nullptr;
    return real(display, drawable, context);
}

int XPending(Display* display) {
    static auto real = probe::next<int (*)(Display*)>("XPending");
    if (counts.current && !counts.polled) {
        counts.polled = true;
        if (const char* path = probe::setting("HOLD")) {
            hold(path);
        }
    }
    return real(display);
}

int XNextEvent(Display* display, XEvent* event) {
    static auto real = probe::next<int (*)(Display*, XEvent*)>("XNextEvent");
    const int result = real(display, event);
    noteEvent(*event);
    return result;
}
}
