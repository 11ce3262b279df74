// The fixed view of the scene: viewport, perspective projection, camera and the one light.
#pragma once

// Sets the viewport to width x height pixels and a 40-degree perspective for that aspect;
// leaves GL_MODELVIEW current and the modelview matrix untouched. height must be positive.
void setupProjection(int width, int height);

// Enables the depth test, lighting and light 0, places light 0 in eye space, sets the projection
// for a width x height viewport and multiplies the camera onto the (identity) modelview matrix.
// Call once, on a new context.
void setupRenderState(int width, int height);
