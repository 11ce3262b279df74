#include "bench/scene_setup.h"

#include <functional>

#include "physics/frame.h"
#include "physics/scene.h"

int liveContacts() {
    // Only contact joints exist in the scene; each is seen from both of its bodies unless one
    // side is the static ground, so count it from the body with the lower address only.
    int count = 0;
    for (int i = 0; i < sceneObjectCount; ++i) {
        const dBodyID body = sceneObjects[i].body;
        const int joints = dBodyGetNumJoints(body);
        for (int j = 0; j < joints; ++j) {
            const dJointID joint = dBodyGetJoint(body, j);
            const dBodyID first = dJointGetBody(joint, 0);
            const dBodyID other = first == body ? dJointGetBody(joint, 1) : first;
            if (!other || std::less<dBodyID>()(body, other)) {
                ++count;
            }
        }
    }
    return count;
}

int contactsNow() {
    collideScene();
    const int count = liveContacts();
    emptyContacts();
    return count;
}
