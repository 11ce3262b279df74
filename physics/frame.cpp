/*
 * Advances the physics through contact joints that last for one step, then draws the moved boxes.
 */
#include "physics/frame.h"

#include "physics/contacts.h"
#include "physics/scene.h"
#include "render/box.h"

void stepScene() {
    collideScene();
    advanceScene();
    // Left in the group, these joints would act again in the next step, beside its new ones.
    emptyContacts();
}

void collideScene() {
    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
}

void advanceScene() {
    dWorldStep(sceneWorld, FRAME_TIME_STEP);
}

void emptyContacts() {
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
