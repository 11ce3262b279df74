// Helpers for tests of the real scene (built with support/scene_builder.h): a census of the
// world's bodies and joints, hand-placed boxes for contact fixtures, and where boxes are.
#pragma once

#include <array>
#include <ode/ode.h>
#include <vector>

#include "physics/scene.h"
#include "support/scene_builder.h"

// ODE has no getter for a world's bodies or joints, but its DIF export lists every one of them.
struct WorldCensus {
    int bodies = 0;
    int joints = 0;
};
WorldCensus takeCensus(dWorldID world);

// A box body of density 5 with its geometry in sceneSpace, at rest at (x, y, z), optionally
// turned by angle about (ax, ay, az). Freed with the world and the space.
struct HandBox {
    dBodyID body;
    dGeomID geom;
};
HandBox placeBox(const dVector3 sides, const dVector3 position, dReal ax = 0, dReal ay = 0,
                 dReal az = 1, dReal angle = 0);

// The ground plane: the one geometry that createWorld puts into sceneSpace.
dGeomID groundPlane();

// The joints attached to body, in ODE's order.
std::vector<dJointID> jointsOf(dBodyID body);

// Every corner of a box geometry where ODE has it now.
std::vector<std::array<dReal, 3>> boxCorners(dGeomID box);
