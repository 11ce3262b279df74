#include "physics/contacts.h"

#include <array>

#include "physics/scene.h"

void collideCallback(void* /*data*/, dGeomID first, dGeomID second) {
    const dBodyID firstBody = dGeomGetBody(first);
    const dBodyID secondBody = dGeomGetBody(second);

    // Value-initialised, so every surface field not set below, and fdir1, is zero.
    std::array<dContact, MAX_CONTACTS> contacts{};
    for (dContact& contact : contacts) {
        contact.surface.mode = dContactBounce | dContactSoftCFM;
        contact.surface.mu = 0.05; // a fixed bound on the friction force, not scaled by load
        contact.surface.mu2 = 0;
        contact.surface.bounce = 0.1;
        contact.surface.bounce_vel = 0.1;
        contact.surface.soft_cfm = 0.01;
    }
    const int count = dCollide(first, second, MAX_CONTACTS, &contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < count; ++i) {
        const dJointID joint = dJointCreateContact(sceneWorld, contactGroup, &contacts[i]);
        dJointAttach(joint, firstBody, secondBody);
    }
}
