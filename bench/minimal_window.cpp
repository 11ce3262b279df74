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
#include "render/box_detail.h"
#include "render/camera.h"

namespace {

constexpr int BOX_COUNT = 20;
constexpr int GRID_COLUMNS = 5;
constexpr double GRID_SPACING = 0.55;

struct StillBox {
    dVector3 position;
    dMatrix3 rotation;
    dVector3 sides;
};

// A 5 x 4 grid of boxes resting on the floor around the origin, sides between 0.2 and 0.4 (the
// program's boxes have 0.1 to 0.6), unrotated.
std::array<StillBox, BOX_COUNT> stillBoxes() {
    std::array<StillBox, BOX_COUNT> boxes{};
    for (int i = 0; i < BOX_COUNT; ++i) {
        StillBox& box = boxes[i];
        box.sides[0] = 0.2 + 0.05 * ((i * 3) % 5);
        box.sides[1] = 0.2 + 0.05 * ((i * 7) % 5);
        box.sides[2] = 0.2 + 0.05 * ((i * 11) % 5);
        box.position[0] = (i % GRID_COLUMNS - 2) * GRID_SPACING;
        box.position[1] = box.sides[1] / 2;
        box.position[2] = (i / GRID_COLUMNS - 1.5) * GRID_SPACING;
        box.rotation[0] = box.rotation[5] = box.rotation[10] = 1;
    }
    return boxes;
}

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
    SDL_Window* window = SDL_CreateWindow("Pelmora", WINDOW_LEFT, WINDOW_TOP, WINDOW_WIDTH,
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

    const std::array<StillBox, BOX_COUNT> boxes = stillBoxes();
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
        for (const StillBox& box : boxes) {
            renderBox(box.position, box.rotation, box.sides);
        }
        SDL_GL_SwapWindow(window);
        SDL_Delay(1);
    }
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
