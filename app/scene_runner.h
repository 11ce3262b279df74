// Ties the life of the physics scene to a scope of the entry function.
#pragma once

// Builds the world, fills it with boxes, sets the view and light on the current OpenGL context,
// and writes the banner to standard output.
void startScene();

class SceneRunner {
  public:
    SceneRunner() { startScene(); }
    ~SceneRunner();
    SceneRunner(const SceneRunner&) = delete;
    SceneRunner& operator=(const SceneRunner&) = delete;

    // One frame: a fixed step of the world, then every box drawn. It is the free runFrame of
    // physics/frame.h under the same name, as the frame loop calls it on the scene.
    void runFrame();
};
