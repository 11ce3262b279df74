#include "scene_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

WorldCensus takeCensus(dWorldID world) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    dWorldExportDIF(world, stream, "w");
    std::fclose(stream);
    WorldCensus census;
    std::istringstream lines(std::string(text, size));
    std::free(text);
    for (std::string line; std::getline(lines, line);) {
        // Top-level entries read "wbody[3] = dynamics.body {" and "wjoint[0] = ...".
        if (line.rfind("wbody[", 0) == 0) {
            ++census.bodies;
        } else if (line.rfind("wjoint[", 0) == 0) {
            ++census.joints;
        }
    }
    return census;
}

HandBox placeBox(const dVector3 sides, const dVector3 position, dReal ax, dReal ay, dReal az,
                 dReal angle) {
    HandBox box{dBodyCreate(sceneWorld), dCreateBox(sceneSpace, sides[0], sides[1], sides[2])};
    dMass mass;
    dMassSetBox(&mass, 5, sides[0], sides[1], sides[2]);
    dBodySetMass(box.body, &mass);
    dBodySetPosition(box.body, position[0], position[1], position[2]);
    dMatrix3 rotation;
    dRFromAxisAndAngle(rotation, ax, ay, az, angle);
    dBodySetRotation(box.body, rotation);
    dGeomSetBody(box.geom, box.body);
    return box;
}

dGeomID groundPlane() {
    for (int i = 0; i < dSpaceGetNumGeoms(sceneSpace); ++i) {
        const dGeomID geom = dSpaceGetGeom(sceneSpace, i);
        if (dGeomGetClass(geom) == dPlaneClass) {
            return geom;
        }
    }
    return nullptr;
}

std::vector<dJointID> jointsOf(dBodyID body) {
    std::vector<dJointID> joints;
    for (int i = 0; i < dBodyGetNumJoints(body); ++i) {
        joints.push_back(dBodyGetJoint(body, i));
    }
    return joints;
}

std::vector<std::array<dReal, 3>> boxCorners(dGeomID box) {
    const dReal* p = dGeomGetPosition(box);
    const dReal* r = dGeomGetRotation(box);
    dVector3 sides;
    dGeomBoxGetLengths(box, sides);
    std::vector<std::array<dReal, 3>> corners;
    for (int corner = 0; corner < 8; ++corner) {
        const dReal local[3] = {(corner & 1 ? 0.5 : -0.5) * sides[0],
                                (corner & 2 ? 0.5 : -0.5) * sides[1],
                                (corner & 4 ? 0.5 : -0.5) * sides[2]};
        std::array<dReal, 3> world{};
        for (int row = 0; row < 3; ++row) {
            // ODE's rotation is row-major with a padding real per row.
            world[row] = p[row] + r[4 * row] * local[0] + r[4 * row + 1] * local[1] +
                         r[4 * row + 2] * local[2];
        }
        corners.push_back(world);
    }
    return corners;
}
