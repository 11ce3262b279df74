// Link seams for the shell under test: the scene and the two OpenGL calls of the frame loop log
// into the stand-in's event log instead of running physics or touching a GL context.
#include <GL/gl.h>
#include <cstdio>
#include <string>

#include "app/scene_runner.h"
#include "fake_platform.h"

void startScene() {
    fake::state().log.emplace_back("start-scene");
}

SceneRunner::~SceneRunner() {
    fake::state().log.emplace_back("end-scene");
}

void SceneRunner::runFrame() {
    fake::state().log.emplace_back("frame");
}

extern "C" {

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "clear-color %g %g %g %g", static_cast<double>(red),
                  static_cast<double>(green), static_cast<double>(blue),
                  static_cast<double>(alpha));
    fake::state().log.emplace_back(text.data());
}

void glClear(GLbitfield mask) {
    constexpr GLbitfield colorAndDepth = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    fake::state().log.push_back(mask == colorAndDepth ? std::string("clear color+depth")
                                                      : "clear mask " + std::to_string(mask));
}

} // extern "C"
