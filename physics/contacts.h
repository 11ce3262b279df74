// Turns each touching pair of geometries into contact joints for one world step.
#pragma once

#include <ode/ode.h>

constexpr int MAX_CONTACTS = 4;

// Pair handler for dSpaceCollide over sceneSpace: up to MAX_CONTACTS contact joints in
// contactGroup, attached to the pair's bodies in the pair's order. The user data is ignored.
void collideCallback(void* data, dGeomID first, dGeomID second);
