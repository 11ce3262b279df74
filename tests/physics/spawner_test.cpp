// spawnBox against ODE's own generator: every box follows its ten draws from a known seed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "physics/scene.h"
#include "physics/spawner.h"
#include "scene_fixture.h"
#include "support/documented.h"

namespace {

// Checks spawnBox by replaying the random generator it draws from: the tests record the numbers
// that follow a fixed seed, set the same seed again, and let the spawner consume them. expectedBox
// turns each run of ten recorded numbers into the size, place and turn a box should have, and the
// first test compares these with what ODE holds. Rotations are judged by their mathematical
// properties in expectRotationAbout, not against a second matrix. Recording moves the one
// generator that everything shares, so seeding again before spawning is essential. The last test
// shows that a full table takes neither a box nor a number.
constexpr unsigned long SEED = 20240601;
constexpr int DRAWS_PER_BOX = 10;
constexpr dReal ROTATION_TOLERANCE = 1e-12;

// r[1] .. r[count] of the generator after dRandSetSeed(seed); r[0] is unused.
std::vector<dReal> generatorSequence(unsigned long seed, int count) {
    // This leaves the shared generator count draws past the seed, so a caller must seed again
    // before running the code under test.
    dRandSetSeed(seed);
    // One extra element lets an index equal the draw's number: for 200 draws the vector holds 201
    // and the last is r[200].
    std::vector<dReal> r(count + 1);
    for (int k = 1; k <= count; ++k) {
        r[k] = dRandReal();
    }
    return r;
}

// The box that record i should hold, from its draws r(10i+1) .. r(10i+10).
struct ExpectedBox {
    dReal sides[3];
    dReal position[3];
    // In radians, from -5 to 5, so it can exceed half a turn either way.
    dReal angle;
    // As drawn, not scaled to unit length.
    dReal axis[3]; // x, y, z
};

ExpectedBox expectedBox(const std::vector<dReal>& r, int i) {
    // Draw n counts from 1 within the record: for i = 3, draw(1) is r[31] and draw(10) is r[40].
    const auto draw = [&](int n) { return r[DRAWS_PER_BOX * i + n]; };
    ExpectedBox box{};
    for (int side = 0; side < 3; ++side) {
        // A draw from 0 to 1 gives a side from 0.1 to 0.6; 0.5 gives 0.35.
        box.sides[side] = 0.5 * draw(side + 1) + 0.1;
    }
    // The coordinates are drawn z first, then y, then x. Swapping the draw numbers would still
    // give plausible boxes, but not those of this sequence.
    box.position[2] = 2 * draw(4) - 1;
    // Each record starts half a unit higher than the one before: for i = 4 a draw of 0.5 gives 0.5
    // + 2 + 1 = 3.5.
    box.position[1] = draw(5) + 0.5 * i + 1;
    box.position[0] = 2 * draw(6) - 1;
    box.angle = 10 * draw(7) - 5;
    box.axis[2] = 2 * draw(8) - 1;
    box.axis[1] = 2 * draw(9) - 1;
    box.axis[0] = 2 * draw(10) - 1;
    return box;
}

// R (row-major, padded) is a proper rotation by angle about axis, right-handed.
void expectRotationAbout(const dReal* R, const dReal axis[3], dReal angle) {
    // ODE stores three rows of four numbers, the fourth being padding, so row 2, column 1 is R[9].
    const auto at = [&](int row, int col) { return R[4 * row + col]; };
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            // Columns of unit length at right angles to each other make the matrix orthogonal. A
            // mirror image passes this too, which is why the determinant must also be +1.
            const dReal dot = at(0, a) * at(0, b) + at(1, a) * at(1, b) + at(2, a) * at(2, b);
            EXPECT_NEAR(dot, a == b ? 1 : 0, ROTATION_TOLERANCE) << "columns " << a << b;
        }
    }
    const dReal det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                      at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                      at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    EXPECT_NEAR(det, 1, ROTATION_TOLERANCE);

    // The drawn axis has an arbitrary length, while the formulas below need a unit vector. An axis
    // of zero length would divide by zero here.
    const dReal length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const dReal u[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(at(row, 0) * u[0] + at(row, 1) * u[1] + at(row, 2) * u[2], u[row],
                    ROTATION_TOLERANCE)
            << "the axis is not fixed, row " << row;
    }
    // The trace gives the size of the turn but is the same for angle and -angle; 2.5 and -2.5 both
    // give about -0.602.
    EXPECT_NEAR(at(0, 0) + at(1, 1) + at(2, 2), 1 + 2 * std::cos(angle), ROTATION_TOLERANCE);
    // The skew part is sin(angle) [u]x, which fixes the sense of the turn.
    EXPECT_NEAR(0.5 * (at(2, 1) - at(1, 2)), std::sin(angle) * u[0], ROTATION_TOLERANCE);
    EXPECT_NEAR(0.5 * (at(0, 2) - at(2, 0)), std::sin(angle) * u[1], ROTATION_TOLERANCE);
    EXPECT_NEAR(0.5 * (at(1, 0) - at(0, 1)), std::sin(angle) * u[2], ROTATION_TOLERANCE);
}

TEST(Spawner, TwentyBoxesFollowTheGeneratorsDraws) {
    ScopedScene scene;
    const std::vector<dReal> r = generatorSequence(SEED, DRAWS_PER_BOX * SCENE_BOXES);
    // Back to the first draw; otherwise the boxes would be made from numbers beyond the recorded
    // ones.
    dRandSetSeed(SEED);
    // Start-up's twenty calls, each taking the next record.
    for (int i = 0; i < SCENE_BOXES; ++i) {
        spawnBox();
        ASSERT_EQ(sceneObjectCount, i + 1);
    }

    // The extra geometry is the ground plane.
    EXPECT_EQ(dSpaceGetNumGeoms(sceneSpace), SCENE_BOXES + 1);
    EXPECT_EQ(takeCensus(sceneWorld).bodies, SCENE_BOXES);
    for (int i = 0; i < SCENE_BOXES; ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        const SceneObject& object = sceneObjects[i];
        const ExpectedBox want = expectedBox(r, i);
        ASSERT_NE(object.body, nullptr);
        const dGeomID box = object.geoms[0];
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(object.geoms[1], nullptr);
        EXPECT_EQ(object.geoms[2], nullptr);
        EXPECT_EQ(dGeomGetClass(box), dBoxClass);
        EXPECT_EQ(dGeomGetSpace(box), sceneSpace);
        EXPECT_EQ(dGeomGetBody(box), object.body);

        dVector3 sides;
        dGeomBoxGetLengths(box, sides);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_DOUBLE_EQ(sides[axis], want.sides[axis]) << "side " << axis;
        }

        // A solid box of density 5 with those same sides, centred on the body.
        dMass mass;
        dBodyGetMass(object.body, &mass);
        // Uses the sides read back from the geometry, so this checks that mass and shape agree
        // with each other.
        const dReal m = BOX_DENSITY * sides[0] * sides[1] * sides[2];
        EXPECT_DOUBLE_EQ(mass.mass, m);
        const dReal sq[3] = {sides[0] * sides[0], sides[1] * sides[1], sides[2] * sides[2]};
        // The diagonal of the padded inertia matrix sits at 0, 5 and 10, and each moment uses the
        // two sides across its axis. Sides 0.2, 0.4 and 0.6 at density 5 weigh 0.24 and give I[0]
        // = 0.24 * (0.16 + 0.36) / 12 = 0.0104.
        EXPECT_DOUBLE_EQ(mass.I[0], m * (sq[1] + sq[2]) / 12);
        EXPECT_DOUBLE_EQ(mass.I[5], m * (sq[0] + sq[2]) / 12);
        EXPECT_DOUBLE_EQ(mass.I[10], m * (sq[0] + sq[1]) / 12);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(mass.c[axis], 0);
        }

        const dReal* position = dBodyGetPosition(object.body);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_DOUBLE_EQ(position[axis], want.position[axis]) << "coordinate " << axis;
        }
        // These bounds do not go through expectedBox; record 4 must lie between 3 and 4 whatever
        // its draws.
        EXPECT_GE(position[1], 1 + 0.5 * i);
        EXPECT_LE(position[1], 2 + 0.5 * i);
        EXPECT_LE(std::abs(position[0]), 1);
        EXPECT_LE(std::abs(position[2]), 1);

        expectRotationAbout(dBodyGetRotation(object.body), want.axis, want.angle);

        const dReal* linear = dBodyGetLinearVel(object.body);
        const dReal* angular = dBodyGetAngularVel(object.body);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(linear[axis], 0);
            EXPECT_EQ(angular[axis], 0);
        }
    }
}

TEST(Spawner, FullTableIsLeftAlone) {
    ScopedScene scene;
    // One draw more than the table needs, so that r.back() is the number a full table must leave
    // untaken.
    const std::vector<dReal> r = generatorSequence(SEED, DRAWS_PER_BOX * SCENE_BOXES + 1);
    dRandSetSeed(SEED);
    fillTable();
    ASSERT_EQ(sceneObjectCount, SCENE_BOXES);
    const auto before = sceneObjects;

    spawnBox();

    EXPECT_EQ(sceneObjectCount, SCENE_BOXES);
    // A box created in ODE but never recorded would leave the table's count unchanged and still
    // show in these two counts.
    EXPECT_EQ(dSpaceGetNumGeoms(sceneSpace), SCENE_BOXES + 1);
    EXPECT_EQ(takeCensus(sceneWorld).bodies, SCENE_BOXES);
    for (int i = 0; i < SCENE_BOXES; ++i) {
        EXPECT_EQ(sceneObjects[i].body, before[i].body) << "record " << i;
        EXPECT_EQ(sceneObjects[i].geoms, before[i].geoms) << "record " << i;
    }
    // Not one number drawn: the next one is still the 201st of the sequence.
    EXPECT_EQ(dRandReal(), r.back());
}

} // namespace
