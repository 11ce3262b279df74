// One frame of the simulation: a fixed step of the world, then every box drawn.
#pragma once

#include <ode/ode.h>

constexpr dReal FRAME_TIME_STEP = 0.05;

// Collides sceneSpace into contact joints, advances sceneWorld by FRAME_TIME_STEP with the exact
// stepper and empties contactGroup again: collideScene, advanceScene, emptyContacts. Needs no
// OpenGL context.
void stepScene();

// stepScene's three parts, in its order, for the benchmarks that time them one by one.
void collideScene();  // sceneSpace collided into contact joints in contactGroup
void advanceScene();  // sceneWorld advanced by FRAME_TIME_STEP with the exact stepper
void emptyContacts(); // contactGroup emptied

// renderGeom for every geometry slot of every object in the table, in order. Needs a current
// OpenGL context with the camera in place.
void drawScene();

// stepScene, then drawScene.
void runFrame();
