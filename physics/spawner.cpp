#include "physics/spawner.h"

#include "physics/scene.h"

namespace {
constexpr dReal BOX_DENSITY = 5;
}

void spawnBox() {
    // A full table is left as it is: no body, no geometry and no draw from the generator.
    if (sceneObjectCount >= MAX_SCENE_OBJECTS) {
        return;
    }
    dMass mass;
    dMassSetZero(&mass);
    const int i = sceneObjectCount++;
    SceneObject& object = sceneObjects[i];
    object.body = dBodyCreate(sceneWorld);

    // Ten draws in a fixed order: sides, then z, y, x, then angle and the axis backwards.
    const dReal lx = dRandReal() * 0.5 + 0.1;
    const dReal ly = dRandReal() * 0.5 + 0.1;
    const dReal lz = dRandReal() * 0.5 + 0.1;

    const dReal z = dRandReal() * 2 - 1;
    const dReal y = dRandReal() + 0.5 * static_cast<dReal>(i) + 1;
    const dReal x = dRandReal() * 2 - 1;
    dBodySetPosition(object.body, x, y, z);

    const dReal angle = dRandReal() * 10 - 5;
    const dReal az = dRandReal() * 2 - 1;
    const dReal ay = dRandReal() * 2 - 1;
    const dReal ax = dRandReal() * 2 - 1;
    dMatrix3 rotation;
    dRFromAxisAndAngle(rotation, ax, ay, az, angle);
    dBodySetRotation(object.body, rotation);

    dMassSetBox(&mass, BOX_DENSITY, lx, ly, lz);
    object.geoms[0] = dCreateBox(sceneSpace, lx, ly, lz);
    for (dGeomID geom : object.geoms) {
        if (geom) {
            dGeomSetBody(geom, object.body);
        }
    }
    dBodySetMass(object.body, &mass);
}
