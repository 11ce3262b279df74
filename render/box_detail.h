// The steps of the box renderer, for box.cpp and its tests; callers outside render/ use
// renderGeom.
#pragma once

#include <ode/ode.h>

// Pushes the modelview matrix, moves to the body pose, draws the faces and pops the matrix.
void renderBox(const dReal* position, const dReal* rotation, const dReal* sides);

// Multiplies the rigid transform v -> R v + p onto the current matrix; ignores each row's 4th real.
void applyBodyTransform(const dReal* position, const dReal* rotation);

// Sets the box material and emits the six faces (one strip and two fans) of a centred box.
void drawBoxFaces(const dReal* sides);

// Sets the front and back material from colour (r, g, b, a): ambient, diffuse and specular
// scaled by 0.3, 0.7 and 0.2 with alpha unscaled, and shininess 5.
void applyMaterialColor(float r, float g, float b, float a);
