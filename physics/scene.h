// The physics scene: one world, its collision space, the contact joint group and the table of
// simulated objects. Process-wide; the other physics files read and write it directly.
#pragma once

#include <array>
#include <ode/ode.h>

static_assert(sizeof(dReal) == 8,
              "Pelmora needs ODE in double precision: dReal must be a 64-bit float");

constexpr int MAX_SCENE_OBJECTS = 20;
constexpr int GEOMS_PER_OBJECT = 3;

// One simulated object: its body and up to three geometries attached to it (null: no geometry).
struct SceneObject {
    dBodyID body;
    std::array<dGeomID, GEOMS_PER_OBJECT> geoms;
};

extern dWorldID sceneWorld;        // every body and joint of the scene
extern dSpaceID sceneSpace;        // hash space: the ground plane and every box geometry
extern dJointGroupID contactGroup; // one frame's contact joints; empty between frames

// Records 0 .. sceneObjectCount-1 are in use, in the order they were spawned; the rest are null.
extern std::array<SceneObject, MAX_SCENE_OBJECTS> sceneObjects;
extern int sceneObjectCount;

// Initialises ODE, seeds its generator from the clock, and makes the world, the space with the
// ground plane y = 0, and the contact group; leaves the table empty.
void createWorld();

// Frees the contact group, the space with every geometry, the world with every body, then ODE;
// leaves the three handles null and the table empty. Does nothing when there is no world: before
// createWorld, or called again.
void destroyWorld();
