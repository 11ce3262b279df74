// The state of a fixed-seed scene after some frames, every number in full: one line per box,
// "index x y z qw qx qy qz vx vy vz wx wy wz", for comparing two builds of the same physics.
//
//   scene_state SEED FRAMES
#include <cstdio>
#include <cstdlib>

#include "physics/scene.h"
#include "support/scene_builder.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long seed = argc == 3 ? std::strtoul(argv[1], &end, 10) : 0;
    const long frames = argc == 3 && *end == '\0' ? std::strtol(argv[2], &end, 10) : -1;
    if (frames < 0 || *end != '\0') {
        std::fprintf(stderr, "usage: scene_state SEED FRAMES\n");
        return 2;
    }
    buildScene(seed);
    stepFrames(static_cast<int>(frames));
    for (int i = 0; i < sceneObjectCount; ++i) {
        const dBodyID body = sceneObjects[i].body;
        const dReal* p = dBodyGetPosition(body);
        const dReal* q = dBodyGetQuaternion(body);
        const dReal* v = dBodyGetLinearVel(body);
        const dReal* w = dBodyGetAngularVel(body);
        std::printf("%d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
                    "%.17g\n",
                    i, p[0], p[1], p[2], q[0], q[1], q[2], q[3], v[0], v[1], v[2], w[0], w[1],
                    w[2]);
    }
    destroyWorld();
    return 0;
}
