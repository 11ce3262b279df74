// The limit for a window of this kind: the program's window and OpenGL context, opened with SDL2
// directly, showing the program's picture (twenty lit boxes under its camera and light) standing
// still, with no physics: no ODE world, no scene, none of our shell or platform layer. It runs the
// same loop (one event or one frame per pass, swap, 1 ms sleep), writes a banner where the program
// writes its own, and ends on Escape or a close request.
#include <GL/gl.h>
#include <SDL.h>
#include <array>
#include <cstdio>

#include "app/window.h"
#include "bench/still_boxes.h"
#include "render/camera.h"

namespace {

bool endsTheRun(const SDL_Event& event) {
    return (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
           (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) ||
           event.type == SDL_QUIT;
}

} // namespace

int main(int /*argc*/, char** /*argv*/) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    // The program's pixel format: 8 bits per colour channel, no alpha, 16-bit depth, double.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow(WINDOW_TITLE, WINDOW_LEFT, WINDOW_TOP, WINDOW_WIDTH,
                                          WINDOW_HEIGHT, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0) {
        SDL_SetWindowSize(window, WINDOW_WIDTH - left - right, WINDOW_HEIGHT - top - bottom);
        SDL_SetWindowPosition(window, WINDOW_LEFT + left, WINDOW_TOP + top);
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    SDL_StopTextInput();

    const std::array<StillBox, STILL_BOX_COUNT> boxes = stillBoxes();
    setupRenderState(WINDOW_WIDTH, WINDOW_HEIGHT);
    std::fputs("ready", stdout);
    std::fflush(stdout);

    bool running = true;
    while (running) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            running = !endsTheRun(event);
            continue;
        }
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawStillBoxes(boxes);
        SDL_GL_SwapWindow(window);
        SDL_Delay(1);
    }
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
