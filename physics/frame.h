// One frame of the simulation: a fixed step of the world, then every box drawn.
#pragma once

#include <ode/ode.h>

constexpr dReal FRAME_TIME_STEP = 0.05;

// Collides sceneSpace into contact joints, advances sceneWorld by FRAME_TIME_STEP with the exact
// stepper and empties contactGroup again. Needs no OpenGL context.
void stepScene();

// renderGeom for every geometry slot of every object in the table, in order. Needs a current
// OpenGL context with the camera in place.
void drawScene();

// stepScene, then drawScene.
void runFrame();
