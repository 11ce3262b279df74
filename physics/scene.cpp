#include "physics/scene.h"

#include <ctime>

dWorldID sceneWorld = nullptr;
dSpaceID sceneSpace = nullptr;
dJointGroupID contactGroup = nullptr;
std::array<SceneObject, MAX_SCENE_OBJECTS> sceneObjects{};
int sceneObjectCount = 0;

namespace {
constexpr dReal WORLD_GRAVITY[3] = {0, -0.5, 0};
constexpr dReal WORLD_CFM = 1e-5;
} // namespace

void createWorld() {
    dInitODE2(0);
    dRandSetSeed(static_cast<unsigned long>(std::time(nullptr)));
    sceneWorld = dWorldCreate();
    sceneSpace = dHashSpaceCreate(nullptr);
    contactGroup = dJointGroupCreate(0);
    dWorldSetGravity(sceneWorld, WORLD_GRAVITY[0], WORLD_GRAVITY[1], WORLD_GRAVITY[2]);
    dWorldSetCFM(sceneWorld, WORLD_CFM);
    dCreatePlane(sceneSpace, 0, 1, 0, 0); // owned by the space; nothing refers to it again
    sceneObjects.fill(SceneObject{});
    // The count too, so that a scene made again in the same process starts empty.
    sceneObjectCount = 0;
}

void destroyWorld() {
    if (!sceneWorld) {
        return; // none made, or already destroyed: ODE would abort on the null handles
    }
    // The space and the world free their geometries and bodies; none is freed one by one.
    dJointGroupDestroy(contactGroup);
    dSpaceDestroy(sceneSpace);
    dWorldDestroy(sceneWorld);
    dCloseODE();
    // Nothing may use them again; reset, a stale handle is null rather than freed memory.
    sceneWorld = nullptr;
    sceneSpace = nullptr;
    contactGroup = nullptr;
    sceneObjects.fill(SceneObject{});
    sceneObjectCount = 0;
}
