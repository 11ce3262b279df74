// LD_PRELOAD probe for whole-program runs, the bench's and the tests': stamps each
// glXSwapBuffers on CLOCK_MONOTONIC and reports to the descriptor PELMORA_PROBE_FD; after
// PELMORA_PROBE_SECONDS from the first swap, and not before the frames it counts are over, it asks
// the window to close (WM_DELETE_WINDOW, as a window manager's close button sends it), so that the
// program shuts down by its own path. It counts the calls of the OpenGL entry points below (those
// a frame of boxes uses, and the usual state, matrix and synchronisation calls that a frame should
// not need) in frame GL_FRAME, between two swaps; with PELMORA_PROBE_ALLOCS=N, also the heap
// allocations of ALLOC_FRAMES frames from frame N on, by owner (alloc_count.h). It reports a
// fingerprint of the scene as the first frame draws it (the box matrices), the view the first
// frame was drawn with (the viewport and the projection matrix), the swap interval it asked of
// each GLX extension that sets one (with PELMORA_PROBE_SWAP_CONTROL=EXT or MESA the probe offers
// that extension as a driver would, and takes the call), and, once frames have been shown, each
// release of the context, the window and the physics scene in the order they come. With
// PELMORA_PROBE_CLOCK=S the calendar clock (time) reads S seconds. With
// PELMORA_PROBE_EXIT_AT_FIRST_SWAP=1 the process ends (exit code 0) as soon as the first swap
// returns, so that a run lasts from its start to its first frame. The program itself is not
// changed. Lines are "key value", in the order they happen.
#include <GL/gl.h>
#include <GL/glx.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ode/ode.h>
#include <string_view>
#include <unistd.h>

#include "support/alloc_count.h"
#include "support/probe.h"
#include "support/x_client.h"

namespace {

// Frame n runs from the return of swap n - 1 to the return of swap n. The frame whose OpenGL calls
// are reported, well after start-up, the same in every run; and how many frames' allocations are.
constexpr long long GL_FRAME = 100;
constexpr long long ALLOC_FRAMES = 100;

// The first frame whose allocations are counted; 0: none are.
long long firstAllocFrame() {
    static const long long first = [] {
        const long long asked = probe::numberSetting("ALLOCS", 0);
        return asked ? std::max(2LL, asked) : 0;
    }();
    return first;
}

// name, parameters, arguments
#define WATCHED_GL_CALLS(X)                                                                        \
    X(glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))                \
    X(glClear, (GLbitfield mask), (mask))                                                          \
    X(glPushMatrix, (), ())                                                                        \
    X(glPopMatrix, (), ())                                                                         \
    X(glMultMatrixf, (const GLfloat* m), (m))                                                      \
    X(glMaterialfv, (GLenum face, GLenum name, const GLfloat* v), (face, name, v))                 \
    X(glMaterialf, (GLenum face, GLenum name, GLfloat v), (face, name, v))                         \
    X(glBegin, (GLenum mode), (mode))                                                              \
    X(glEnd, (), ())                                                                               \
    X(glNormal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                    \
    X(glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                    \
    X(glNormal3fv, (const GLfloat* v), (v))                                                        \
    X(glVertex3fv, (const GLfloat* v), (v))                                                        \
    X(glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))                                     \
    X(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                       \
    X(glEnable, (GLenum cap), (cap))                                                               \
    X(glDisable, (GLenum cap), (cap))                                                              \
    X(glShadeModel, (GLenum mode), (mode))                                                         \
    X(glDepthFunc, (GLenum func), (func))                                                          \
    X(glColorMaterial, (GLenum face, GLenum mode), (face, mode))                                   \
    X(glLightf, (GLenum light, GLenum name, GLfloat v), (light, name, v))                          \
    X(glLightfv, (GLenum light, GLenum name, const GLfloat* v), (light, name, v))                  \
    X(glMatrixMode, (GLenum mode), (mode))                                                         \
    X(glLoadIdentity, (), ())                                                                      \
    X(glLoadMatrixf, (const GLfloat* m), (m))                                                      \
    X(glLoadMatrixd, (const GLdouble* m), (m))                                                     \
    X(glMultMatrixd, (const GLdouble* m), (m))                                                     \
    X(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                  \
    X(glTranslated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                               \
    X(glRotatef, (GLfloat a, GLfloat x, GLfloat y, GLfloat z), (a, x, y, z))                       \
    X(glRotated, (GLdouble a, GLdouble x, GLdouble y, GLdouble z), (a, x, y, z))                   \
    X(glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                      \
    X(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                          \
    X(glPushAttrib, (GLbitfield mask), (mask))                                                     \
    X(glPopAttrib, (), ())                                                                         \
    X(glGetFloatv, (GLenum name, GLfloat * v), (name, v))                                          \
    X(glGetIntegerv, (GLenum name, GLint * v), (name, v))                                          \
    X(glFlush, (), ())                                                                             \
    X(glFinish, (), ())

enum WatchedCall {
#define INDEX(name, params, args) CALL_##name,
    WATCHED_GL_CALLS(INDEX)
#undef INDEX
        WATCHED_COUNT
};

constexpr std::array<const char*, WATCHED_COUNT> WATCHED_NAMES = {
#define NAME(name, params, args) #name,
    WATCHED_GL_CALLS(NAME)
#undef NAME
};

std::array<long long, WATCHED_COUNT> callsThisFrame{};
long long framesShown = 0; // swaps so far
bool firstFrameCleared = false;

// FNV-1a over the bytes of every matrix the first frame multiplies in after its clear: one per
// box drawn (start-up's own matrices come before).
constexpr unsigned long long FINGERPRINT_START = 14695981039346656037ULL;
unsigned long long sceneFingerprint = FINGERPRINT_START;
long long fingerprintMatrices = 0;

// What a watched call passes, seen before it is made; only the clear colour, which begins a frame,
// the clear and the body matrices of the first frame are looked at.
template <WatchedCall call, typename... Args> void see(Args...) {}
void report(const char* key, long long value);

// With PELMORA_PROBE_DESTROY_AT_FRAME=N, the window is destroyed by a client of the probe's own as
// frame N begins: after the swap before it, before anything of the frame is drawn.
void destroyWindowAsFrameBegins() {
    static const long long at = probe::numberSetting("DESTROY_AT_FRAME", 0);
    static bool destroyed = false;
    if (at == 0 || framesShown + 1 != at || destroyed) {
        return;
    }
    destroyed = true;
    Display* other = XOpenDisplay(nullptr);
    if (!other) {
        return;
    }
    probe::next<int (*)(Display*, Window)>("XDestroyWindow")(other, glXGetCurrentDrawable());
    XSync(other, False);
    XCloseDisplay(other);
    report("destroyed_at_frame", at);
}

template <>
void see<CALL_glClearColor, GLclampf, GLclampf, GLclampf, GLclampf>(GLclampf, GLclampf, GLclampf,
                                                                    GLclampf) {
    destroyWindowAsFrameBegins();
}
template <> void see<CALL_glClear, GLbitfield>(GLbitfield) {
    firstFrameCleared = framesShown == 0;
}
template <> void see<CALL_glMultMatrixf, const GLfloat*>(const GLfloat* m) {
    if (framesShown != 0 || !firstFrameCleared) {
        return;
    }
    unsigned char bytes[16 * sizeof(GLfloat)];
    std::memcpy(bytes, m, sizeof bytes);
    for (unsigned char byte : bytes) {
        sceneFingerprint = (sceneFingerprint ^ byte) * 1099511628211ULL;
    }
    ++fingerprintMatrices;
}

void report(const char* key, long long value) {
    static const int fd = static_cast<int>(probe::numberSetting("FD", -1));
    if (fd >= 0) {
        probe::report(fd, key, value);
    }
}

// How long a run lasts from its first swap, in nanoseconds; 0: until it ends by itself.
long long runNs() {
    const char* text = probe::setting("SECONDS");
    return text ? static_cast<long long>(std::atof(text) * 1e9) : 0;
}

// The viewport and the projection matrix of the current context, as "view.viewport.N" (x, y,
// width, height) and "view.projection.N" (column-major, in billionths); read with the library's
// own functions, so that the counts of the frame's calls stay the program's.
void reportView() {
    static const auto getIntegers = probe::next<void (*)(GLenum, GLint*)>("glGetIntegerv");
    static const auto getDoubles = probe::next<void (*)(GLenum, GLdouble*)>("glGetDoublev");
    std::array<GLint, 4> viewport{};
    std::array<GLdouble, 16> projection{};
    getIntegers(GL_VIEWPORT, viewport.data());
    getDoubles(GL_PROJECTION_MATRIX, projection.data());
    char key[64];
    for (std::size_t i = 0; i < viewport.size(); ++i) {
        std::snprintf(key, sizeof key, "view.viewport.%zu", i);
        report(key, viewport[i]);
    }
    for (std::size_t i = 0; i < projection.size(); ++i) {
        std::snprintf(key, sizeof key, "view.projection.%zu", i);
        report(key, std::llround(projection[i] * 1e9));
    }
}

allocs::Tally allocations;

void countAllocations(long long swaps) {
    const long long first = firstAllocFrame();
    if (first == 0) {
        return;
    }
    if (swaps == first - 1) {
        report("allocs.in_force", allocs::selfCheck() ? 1 : 0);
        allocs::start(allocations);
    } else if (swaps == first + ALLOC_FRAMES - 1) {
        allocs::stop();
        report("allocs.frames", ALLOC_FRAMES);
        for (int owner = 0; owner < allocs::OWNER_COUNT; ++owner) {
            char key[64];
            std::snprintf(key, sizeof key, "allocs.%s.count", allocs::OWNER_NAMES[owner]);
            report(key, allocations.count[owner]);
            std::snprintf(key, sizeof key, "allocs.%s.bytes", allocs::OWNER_NAMES[owner]);
            report(key, allocations.bytes[owner]);
        }
        report("allocs.other_threads.count", allocations.otherThreads);
    }
}

// The swap interval the program asked for through each GLX extension that sets it; -1: none.
long long intervalAskedEXT = -1;
long long intervalAskedMESA = -1;

// The extension that sets the swap interval which the probe offers as if the driver did
// (PELMORA_PROBE_SWAP_CONTROL=EXT or MESA), taking the call in its place; null: the driver's own.
const char* offeredSwapControl() {
    static const char* offered = probe::setting("SWAP_CONTROL");
    return offered;
}

using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned);
SwapIntervalEXT realIntervalEXT = nullptr;
SwapIntervalMESA realIntervalMESA = nullptr;

void intervalEXT(Display* display, GLXDrawable drawable, int interval) {
    intervalAskedEXT = interval;
    if (realIntervalEXT) {
        realIntervalEXT(display, drawable, interval);
    }
}

int intervalMESA(unsigned interval) {
    intervalAskedMESA = interval;
    return realIntervalMESA ? realIntervalMESA(interval) : 0;
}

// What the library gives for name, or, for a function that sets the swap interval, the same
// function with the interval noted first; where the probe offers the extension, the probe's alone.
__GLXextFuncPtr watchedProc(const GLubyte* name, __GLXextFuncPtr found) {
    const std::string_view text = reinterpret_cast<const char*>(name);
    const char* offered = offeredSwapControl();
    if (text == "glXSwapIntervalEXT" && (found || offered)) {
        realIntervalEXT = offered ? nullptr : reinterpret_cast<SwapIntervalEXT>(found);
        return reinterpret_cast<__GLXextFuncPtr>(&intervalEXT);
    }
    if (text == "glXSwapIntervalMESA" && (found || offered)) {
        realIntervalMESA = offered ? nullptr : reinterpret_cast<SwapIntervalMESA>(found);
        return reinterpret_cast<__GLXextFuncPtr>(&intervalMESA);
    }
    return found;
}

// One swap of the program's, made by realSwap, of the drawable on the display.
template <typename RealSwap>
void swapWatched(Display* display, GLXDrawable drawable, RealSwap realSwap) {
    static const long long runFor = runNs();
    static long long first = 0;
    static bool closing = false;

    const auto [swaps, now] = probe::swap(realSwap);
    framesShown = swaps;
    if (swaps == GL_FRAME) {
        for (int call = 0; call < WATCHED_COUNT; ++call) {
            char key[64];
            std::snprintf(key, sizeof key, "gl.%s", WATCHED_NAMES[call]);
            report(key, callsThisFrame[call]);
        }
    }
    callsThisFrame.fill(0);
    if (swaps == 1) {
        first = now;
        report("first_swap_ns", now);
        // Kept positive: the reader takes -1 for a figure not reported.
        report("scene.fingerprint", static_cast<long long>(sceneFingerprint >> 2));
        report("scene.matrices", fingerprintMatrices);
        report("swap_interval.ext", intervalAskedEXT);
        report("swap_interval.mesa", intervalAskedMESA);
        reportView();
        if (probe::setting("EXIT_AT_FIRST_SWAP")) {
            _exit(0);
        }
    }
    countAllocations(swaps);
    if (!closing && runFor > 0 && now - first >= runFor &&
        swaps >= std::max(GL_FRAME, firstAllocFrame() + ALLOC_FRAMES)) {
        closing = true;
        report("swaps", swaps);
        report("last_swap_ns", now);
        // As a window manager asks, through the program's own connection.
        xclient::requestClose(display, drawable);
        XFlush(display);
    }
}

} // namespace

// The screen's GLX extensions, and the one that sets the swap interval where the probe offers it.
extern "C" const char* glXQueryExtensionsString(Display* display, int screen) {
    static const auto real =
        probe::next<const char* (*)(Display*, int)>("glXQueryExtensionsString");
    const char* extensions = real(display, screen);
    const char* offered = offeredSwapControl();
    if (!offered) {
        return extensions;
    }
    static char withOffered[8192];
    std::snprintf(withOffered, sizeof withOffered, "%s GLX_%s_swap_control ",
                  extensions ? extensions : "", offered);
    return withOffered;
}

extern "C" __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
    static const auto real =
        probe::next<__GLXextFuncPtr (*)(const GLubyte*)>("glXGetProcAddressARB");
    return watchedProc(name, real(name));
}

extern "C" __GLXextFuncPtr glXGetProcAddress(const GLubyte* name) {
    static const auto real = probe::next<__GLXextFuncPtr (*)(const GLubyte*)>("glXGetProcAddress");
    return watchedProc(name, real(name));
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static const auto real = probe::next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    swapWatched(display, drawable, [&] { real(display, drawable); });
}

// The benchmarks' minimal window is written on SDL, which calls GLX through pointers of its own:
// its swaps are seen here, and its window is the current context's drawable.
extern "C" void SDL_GL_SwapWindow(void* window) {
    static const auto real = probe::next<void (*)(void*)>("SDL_GL_SwapWindow");
    swapWatched(glXGetCurrentDisplay(), glXGetCurrentDrawable(), [&] { real(window); });
}

#define WRAP(name, params, args)                                                                   \
    extern "C" void name params {                                                                  \
        using Function = void(*) params;                                                           \
        static const Function real = probe::next<Function>(#name);                                 \
        ++callsThisFrame[CALL_##name];                                                             \
        see<CALL_##name> args;                                                                     \
        real args;                                                                                 \
    }
WATCHED_GL_CALLS(WRAP)
#undef WRAP

namespace {

// A release once frames have been shown, that is in the shutdown: its place among them.
void noteRelease(const char* name) {
    static long long releases = 0;
    if (framesShown == 0) {
        return; // only the shutdown's releases count
    }
    char key[64];
    std::snprintf(key, sizeof key, "release.%s", name);
    report(key, ++releases);
}

// The release name(args), noted, then made by the library's own function of that name.
template <typename... Args> void release(const char* name, Args... args) {
    noteRelease(name);
    probe::next<void (*)(Args...)>(name)(args...);
}

} // namespace

extern "C" void glXDestroyContext(Display* display, GLXContext context) {
    release("glXDestroyContext", display, context);
}

extern "C" int XDestroyWindow(Display* display, Window window) {
    noteRelease("XDestroyWindow");
    return probe::next<int (*)(Display*, Window)>("XDestroyWindow")(display, window);
}

extern "C" void dJointGroupDestroy(dJointGroupID group) {
    release("dJointGroupDestroy", group);
}

extern "C" void dWorldDestroy(dWorldID world) {
    release("dWorldDestroy", world);
}

// The calendar clock, fixed at PELMORA_PROBE_CLOCK seconds when that is set.
extern "C" time_t time(time_t* out) noexcept {
    static const long long fixed = probe::numberSetting("CLOCK", -1);
    if (fixed < 0) {
        static const auto real = probe::next<time_t (*)(time_t*)>("time");
        return real(out);
    }
    if (out) {
        *out = static_cast<time_t>(fixed);
    }
    return static_cast<time_t>(fixed);
}
