#include "physics/frame.h"

#include "physics/contacts.h"
#include "physics/scene.h"
#include "render/box.h"

void stepScene() {
    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
    dWorldStep(sceneWorld, FRAME_TIME_STEP);
    dJointGroupEmpty(contactGroup);
}

void drawScene() {
    for (int i = 0; i < sceneObjectCount; ++i) {
        for (dGeomID geom : sceneObjects[i].geoms) {
            renderGeom(geom); // null slots draw nothing
        }
    }
}

void runFrame() {
    stepScene();
    drawScene();
}
