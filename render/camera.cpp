/*
 * Sets the fixed-function view in two parts: setupProjection replaces the projection outright and
 * so can be repeated for a new size, while setupRenderState multiplies a camera onto the
 * modelview, where a second call would stack another.
 */
#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {
constexpr GLfloat LIGHT0_POSITION[4] = {0, 20, 20, 1};
constexpr GLfloat LIGHT0_DIFFUSE[4] = {0.8f, 0.8f, 0.8f, 1};
constexpr GLdouble PROJECTION_FOV_Y = 40.0;
constexpr GLfloat PROJECTION_NEAR = 0.1f; // a float, widened when passed
constexpr GLfloat PROJECTION_FAR = 1000.0f;
constexpr GLdouble CAMERA_EYE[3] = {5, 5, 5};
constexpr GLdouble CAMERA_CENTER[3] = {0, 0, 0};
constexpr GLdouble CAMERA_UP[3] = {0, 1, 0};
} // namespace

void setupProjection(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The cast keeps the division fractional: 640 by 480 gives about 1.33, where integers would
    // give 1.
    gluPerspective(PROJECTION_FOV_Y, static_cast<GLdouble>(width) / height, PROJECTION_NEAR,
                   PROJECTION_FAR);
    glMatrixMode(GL_MODELVIEW);
}

void setupRenderState(int width, int height) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // Given under the identity modelview, so the light is fixed in eye space, not the world.
    glLightfv(GL_LIGHT0, GL_POSITION, LIGHT0_POSITION);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, LIGHT0_DIFFUSE);
    setupProjection(width, height);
    // Reaches the modelview because setupProjection has just made that matrix current again.
    gluLookAt(CAMERA_EYE[0], CAMERA_EYE[1], CAMERA_EYE[2], CAMERA_CENTER[0], CAMERA_CENTER[1],
              CAMERA_CENTER[2], CAMERA_UP[0], CAMERA_UP[1], CAMERA_UP[2]);
}
