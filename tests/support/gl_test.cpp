#include "support/gl_test.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <array>
#include <cstdlib>
#include <string>

// Mesa's software rasteriser keeps the stage it builds for feedback mode past the context's end
// and never frees it; that is Mesa's leak, not ours, so LeakSanitizer passes over that library
// alone (newer Mesa builds the driver into libgallium). Without LeakSanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\n";
}

namespace {

Display* display = nullptr;
Window window = 0;
GLXFBConfig config = nullptr;
std::string failure;

// The process's one window, never shown, of a double-buffered configuration with 8 bits a colour
// and a 16-bit depth buffer, on the display's own connection.
bool openWindow() {
    if (window) {
        return true;
    }
    if (!failure.empty()) {
        return false;
    }
    if (!std::getenv("DISPLAY")) {
        failure = "no X display: DISPLAY is not set (scripts/test starts Xvfb for the tests)";
        return false;
    }
    display = XOpenDisplay(nullptr);
    if (!display) {
        failure = std::string("cannot open the X display ") + std::getenv("DISPLAY");
        return false;
    }
    const std::array<int, 17> wanted = {GLX_DRAWABLE_TYPE,
                                        GLX_WINDOW_BIT,
                                        GLX_RENDER_TYPE,
                                        GLX_RGBA_BIT,
                                        GLX_DOUBLEBUFFER,
                                        True,
                                        GLX_RED_SIZE,
                                        8,
                                        GLX_GREEN_SIZE,
                                        8,
                                        GLX_BLUE_SIZE,
                                        8,
                                        GLX_DEPTH_SIZE,
                                        16,
                                        GLX_X_VISUAL_TYPE,
                                        GLX_TRUE_COLOR,
                                        None};
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(display, DefaultScreen(display), wanted.data(), &count);
    XVisualInfo* visual = count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
    if (!visual) {
        failure = "the X display offers no OpenGL configuration for the tests' window";
        return false;
    }
    config = configs[0];
    XFree(configs);
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    window = XCreateWindow(display, root, 0, 0, GLTest::WIDTH, GLTest::HEIGHT, 0, visual->depth,
                           InputOutput, visual->visual, CWColormap, &attributes);
    XFree(visual);
    return true;
}

} // namespace

void GLTest::SetUp() {
    ASSERT_TRUE(openWindow()) << failure;
    context_ = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    ASSERT_NE(context_, nullptr) << "cannot make an OpenGL context";
    ASSERT_TRUE(glXMakeCurrent(display, window, static_cast<GLXContext>(context_)));
}

void GLTest::TearDown() {
    if (context_) {
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, static_cast<GLXContext>(context_));
        context_ = nullptr;
    }
}

std::array<unsigned char, 4> GLTest::backPixel(int x, int y) {
    std::array<unsigned char, 4> rgba{};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

float GLTest::backDepth(int x, int y) {
    GLfloat depth = -1;
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}
