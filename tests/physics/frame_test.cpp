// stepScene without a window: fixed steps of ODE's exact stepper, no contact joint left between
// frames, and twenty random boxes that fall and settle on the ground.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "physics/contacts.h"
#include "physics/frame.h"
#include "physics/scene.h"
#include "scene_fixture.h"
#include "support/documented.h"

namespace {

// The pose and velocities of every body in the table, as raw bits.
std::vector<dReal> tableState() {
    std::vector<dReal> state;
    for (int i = 0; i < sceneObjectCount; ++i) {
        const dBodyID body = sceneObjects[i].body;
        for (const dReal* values :
             {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body)}) {
            state.insert(state.end(), values, values + 3);
        }
        const dReal* q = dBodyGetQuaternion(body);
        state.insert(state.end(), q, q + 4);
    }
    return state;
}

// ODE integrates v += g h and then x += v h, so after N steps from rest
// v = g h N and y = y0 + g h^2 N (N + 1) / 2.
TEST(Frame, FreeFallFollowsTheSemiImplicitSteps) {
    ScopedScene scene;
    const dVector3 sides = {0.3, 0.3, 0.3};
    const dVector3 start = {0.5, 20, -0.25};
    const HandBox box = placeBox(sides, start);
    for (int n = 1; n <= 60; ++n) {
        stepScene();
        const dReal* p = dBodyGetPosition(box.body);
        const dReal* v = dBodyGetLinearVel(box.body);
        ASSERT_NEAR(v[1], GRAVITY_Y * WORLD_STEP * n, 1e-12) << "after step " << n;
        ASSERT_NEAR(p[1], start[1] + GRAVITY_Y * WORLD_STEP * WORLD_STEP * n * (n + 1) / 2, 1e-12)
            << "after step " << n;
        ASSERT_EQ(p[0], start[0]);
        ASSERT_EQ(p[2], start[2]);
    }
}

// Simulated time is counted in steps, not read from a clock.
TEST(Frame, RealTimeBetweenFramesChangesNothing) {
    constexpr int frames = 80;
    std::array<std::vector<dReal>, 2> runs;
    for (int run = 0; run < 2; ++run) {
        ScopedScene scene(99);
        fillTable();
        for (int frame = 0; frame < frames; ++frame) {
            if (run == 1 && frame % 16 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            stepScene();
        }
        runs[run] = tableState();
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(dReal)), 0)
        << "the runs differ";
}

TEST(Frame, NoContactJointOutlivesItsStep) {
    ScopedScene scene(5);
    fillTable();
    for (int frame = 0; frame < 400; ++frame) {
        stepScene();
        for (int i = 0; i < sceneObjectCount; ++i) {
            ASSERT_EQ(dBodyGetNumJoints(sceneObjects[i].body), 0)
                << "record " << i << " after frame " << frame;
        }
    }
    EXPECT_EQ(takeCensus(sceneWorld).joints, 0);
    // Not for want of contacts: the boxes are on the ground by now.
    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
    EXPECT_GT(takeCensus(sceneWorld).joints, 0);
    dJointGroupEmpty(contactGroup);
}

TEST(Frame, EmptyTableStillSteps) {
    ScopedScene scene;
    stepFrames(10);
    EXPECT_EQ(sceneObjectCount, 0);
    EXPECT_EQ(dSpaceGetNumGeoms(sceneSpace), 1);
    const WorldCensus census = takeCensus(sceneWorld);
    EXPECT_EQ(census.bodies, 0);
    EXPECT_EQ(census.joints, 0);
}

// At rest each contact's normal impulse P per step is held by c = ERP depth / h against the
// softness cfm/h P, so depth = cfm P / ERP. Even the whole scene's weight on one contact,
// P = (sum of masses) |g| h, may sink a corner no deeper than that.
TEST(Frame, TwentyBoxesComeToRestOnTheGround) {
    constexpr int maxFrames = 4000;
    constexpr int quietFrames = 50;
    constexpr dReal restSpeed = 0.01; // impacts are at up to 3.4
    constexpr dReal restSpin = 0.05;
    // The floor is slippery: boxes that land sliding travel several units. Further out than
    // this, one has been thrown off.
    constexpr dReal sceneReach = 50;
    constexpr dReal highestStart = 11.5;
    for (unsigned long seed : {1ul, 42ul, 31337ul}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ScopedScene scene(seed);
        fillTable();
        dReal totalMass = 0;
        for (int i = 0; i < sceneObjectCount; ++i) {
            dMass mass;
            dBodyGetMass(sceneObjects[i].body, &mass);
            totalMass += mass.mass;
        }
        const dReal sinkBound =
            CONTACT_SOFT_CFM * totalMass * -GRAVITY_Y * WORLD_STEP / dWorldGetERP(sceneWorld);

        int quiet = 0;
        int frame = 0;
        for (; frame < maxFrames && quiet < quietFrames; ++frame) {
            stepScene();
            bool still = true;
            for (int i = 0; i < sceneObjectCount; ++i) {
                const dReal* v = dBodyGetLinearVel(sceneObjects[i].body);
                const dReal* w = dBodyGetAngularVel(sceneObjects[i].body);
                for (int axis = 0; axis < 3; ++axis) {
                    still = still && std::abs(v[axis]) < restSpeed && std::abs(w[axis]) < restSpin;
                }
            }
            quiet = still ? quiet + 1 : 0;
        }
        EXPECT_EQ(quiet, quietFrames) << "still moving after " << frame << " frames";

        for (int i = 0; i < sceneObjectCount; ++i) {
            SCOPED_TRACE(testing::Message() << "record " << i);
            const dReal* p = dBodyGetPosition(sceneObjects[i].body);
            for (int axis = 0; axis < 3; ++axis) {
                ASSERT_TRUE(std::isfinite(p[axis]));
            }
            EXPECT_LT(std::abs(p[0]), sceneReach);
            EXPECT_LT(std::abs(p[2]), sceneReach);
            EXPECT_LT(p[1], highestStart);
            dReal lowest = p[1];
            for (const auto& corner : boxCorners(sceneObjects[i].geoms[0])) {
                lowest = std::min(lowest, corner[1]);
            }
            EXPECT_GE(lowest, -sinkBound);
        }
    }
}

} // namespace
