// Draws geometries of the physics world with OpenGL 1.1.
#pragma once

#include <ode/ode.h>

// Draws geom where ODE has it now, lit in the box colour, if it is a box; draws nothing for a
// null handle or any other class. Leaves the modelview matrix as it found it.
void renderGeom(dGeomID geom);
