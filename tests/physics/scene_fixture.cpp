/*
 * Helpers that build and inspect the physics scene for the tests. They work on the global
 * sceneWorld and sceneSpace, so a scene must be alive when a box is placed or the plane looked up.
 * Joints and bodies are counted by exporting the world to a temporary file as text and reading it
 * back, while the other queries ask ODE directly.
 */
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "support/documented.h"

namespace {
// A file of a name of our own: the Windows C library has no memory streams, and its tmpfile()
// picks names that a process started at the same moment can pick too.
std::string censusPath() {
    // The token is drawn once per process and tells processes apart; the counter tells apart the
    // calls within one.
    static const unsigned token = std::random_device{}();
    static int count = 0;
    const std::string name =
        "pelmora-census-" + std::to_string(token) + "-" + std::to_string(count++) + ".dif";
    return (std::filesystem::temp_directory_path() / name).string();
}
} // namespace

WorldCensus takeCensus(dWorldID world) {
    const std::string path = censusPath();
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "w+"), &std::fclose);
    WorldCensus census;
    // The failure is recorded and the default census returned, so the calling test fails but runs
    // on.
    if (!stream) {
        ADD_FAILURE() << "cannot make " << path << " for the world's export";
        return census;
    }
    dWorldExportDIF(world, stream.get(), "w");
    // The stream was just written, and C requires a repositioning before the same stream is read.
    std::rewind(stream.get());
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), stream.get())) {
        // Top-level entries read "wbody[3] = dynamics.body {" and "wjoint[0] = ...".
        const std::string_view text(line.data());
        // rfind from position 0 can match only at the start of the line, so a mention further
        // along is not counted.
        if (text.rfind("wbody[", 0) == 0) {
            ++census.bodies;
        } else if (text.rfind("wjoint[", 0) == 0) {
            ++census.joints;
        }
    }
    stream.reset(); // Windows removes no file that is still open
    std::remove(path.c_str());
    return census;
}

// The angle is in radians about the axis (ax, ay, az). The box is not entered in sceneObjects, and
// the world and space keep the body and geom.
HandBox placeBox(const dVector3 sides, const dVector3 position, dReal ax, dReal ay, dReal az,
                 dReal angle) {
    HandBox box{dBodyCreate(sceneWorld), dCreateBox(sceneSpace, sides[0], sides[1], sides[2])};
    dMass mass;
    dMassSetBox(&mass, BOX_DENSITY, sides[0], sides[1], sides[2]);
    dBodySetMass(box.body, &mass);
    dBodySetPosition(box.body, position[0], position[1], position[2]);
    dMatrix3 rotation;
    dRFromAxisAndAngle(rotation, ax, ay, az, angle);
    dBodySetRotation(box.body, rotation);
    // From here on the geom shares the body's pose, so moving the body moves the geom too.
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

// Bits 0, 1 and 2 of the index choose the positive side along x, y and z: corner 5 is (+x, -y, +z)
// in the box's own frame, then rotated and shifted into the world.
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
