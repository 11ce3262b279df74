#include "support/gl_test.h"

#include <GL/gl.h>
#include <SDL.h>
#include <string>

// Mesa's software rasteriser keeps the stage it builds for feedback mode past the context's end
// and never frees it; that is Mesa's leak, not ours, so LeakSanitizer passes over that library
// alone (newer Mesa builds the driver into libgallium). Without LeakSanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\n";
}

namespace {

SDL_Window* window = nullptr;
std::string failure;

bool openWindow() {
    if (window) {
        return true;
    }
    if (!failure.empty()) {
        return false;
    }
    if (!SDL_getenv("DISPLAY")) {
        failure = "no X display: DISPLAY is not set (scripts/test starts Xvfb for the tests)";
        return false;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failure = std::string("cannot open the X display: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("gl test", 0, 0, GLTest::WIDTH, GLTest::HEIGHT,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        failure = std::string("cannot make an OpenGL window: ") + SDL_GetError();
        return false;
    }
    return true;
}

} // namespace

void GLTest::SetUp() {
    ASSERT_TRUE(openWindow()) << failure;
    context_ = SDL_GL_CreateContext(window);
    ASSERT_NE(context_, nullptr) << "cannot make an OpenGL context: " << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(window, context_), 0) << SDL_GetError();
}

void GLTest::TearDown() {
    if (context_) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context_);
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
