// The program's documented values that several tests check, each stated once. Tests compare with
// these, never with the product's own constants, so that a wrong constant in the product fails.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>

// The scene: twenty boxes, gravity straight down the y axis, one fixed world step per frame.
constexpr int SCENE_BOXES = 20;
constexpr double GRAVITY_Y = -0.5; // gravity is (0, GRAVITY_Y, 0)
constexpr double WORLD_STEP = 0.05;
constexpr double BOX_DENSITY = 5;
constexpr double CONTACT_SOFT_CFM = 0.01; // every contact's softness along its normal
constexpr int CONTACTS_PER_PAIR = 4;      // the most contact joints one pair makes in a step

// The viewport: the window's outer size, from the lower-left corner of its client area.
constexpr int VIEWPORT_WIDTH = 640;
constexpr int VIEWPORT_HEIGHT = 480;

// The view: a 40-degree perspective (near and far given to GLU as widened floats) from the eye
// (5, 5, 5) at the origin, y up.
constexpr double FOV_Y_DEGREES = 40;
constexpr double NEAR_PLANE = double(0.1f);
constexpr double FAR_PLANE = 1000;
constexpr std::array<double, 3> EYE = {5, 5, 5};
constexpr std::array<double, 3> CENTRE = {0, 0, 0};
constexpr std::array<double, 3> UP = {0, 1, 0};

// The OpenGL calls of one box: a push, the body matrix, three material vectors and the
// shininess, one strip and two fans with 6 normals and 18 vertices, a pop; and the frame loop's
// own two calls in each frame. Nothing else is called in a frame.
constexpr std::array<std::pair<const char*, int>, 9> GL_CALLS_PER_BOX = {{{"glPushMatrix", 1},
                                                                          {"glMultMatrixf", 1},
                                                                          {"glMaterialfv", 3},
                                                                          {"glMaterialf", 1},
                                                                          {"glBegin", 3},
                                                                          {"glNormal3f", 6},
                                                                          {"glVertex3f", 18},
                                                                          {"glEnd", 3},
                                                                          {"glPopMatrix", 1}}};
constexpr std::array<std::pair<const char*, int>, 2> GL_CALLS_PER_FRAME = {
    {{"glClearColor", 1}, {"glClear", 1}}};

template <std::size_t N>
constexpr int callCount(const std::array<std::pair<const char*, int>, N>& calls) {
    int count = 0;
    for (const auto& call : calls) {
        count += call.second;
    }
    return count;
}
constexpr int GL_CALLS_A_BOX = callCount(GL_CALLS_PER_BOX);
static_assert(GL_CALLS_A_BOX == 37 &&
                  GL_CALLS_A_BOX * SCENE_BOXES + callCount(GL_CALLS_PER_FRAME) == 742,
              "a frame of twenty boxes makes 742 OpenGL calls");

// The calls of one frame of the running program, by entry point.
inline std::map<std::string, int> glCallsInAFrame() {
    std::map<std::string, int> calls;
    for (const auto& [name, count] : GL_CALLS_PER_BOX) {
        calls[name] = count * SCENE_BOXES;
    }
    for (const auto& [name, count] : GL_CALLS_PER_FRAME) {
        calls[name] = count;
    }
    return calls;
}
