// collideCallback on hand-built pairs in the real scene world: how many joints, between which
// bodies in which order, and what the contact surface does to the motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "physics/contacts.h"
#include "physics/frame.h"
#include "physics/scene.h"
#include "scene_fixture.h"
#include "support/documented.h"

namespace {

constexpr dReal MU = 0.05; // friction force bound of one contact in one direction
constexpr dReal BOUNCE = 0.1;
constexpr dReal BOUNCE_VEL = 0.1;
constexpr dReal EIGHTH_TURN = 0.25 * 3.14159265358979323846;

// The contact joints on body, each checked to be a contact joint between first and second.
int expectContactsBetween(dBodyID body, dBodyID first, dBodyID second) {
    const std::vector<dJointID> joints = jointsOf(body);
    for (dJointID joint : joints) {
        EXPECT_EQ(dJointGetType(joint), dJointTypeContact);
        EXPECT_EQ(dJointGetBody(joint, 0), first);
        EXPECT_EQ(dJointGetBody(joint, 1), second);
    }
    return static_cast<int>(joints.size());
}

TEST(Contacts, BoxOnGroundInEitherOrder) {
    const dVector3 sides = {0.4, 0.3, 0.2};
    for (bool planeFirst : {false, true}) {
        SCOPED_TRACE(planeFirst ? "plane first" : "box first");
        ScopedScene scene;
        const dVector3 position = {0.2, 0.5 * sides[1] - 0.001, -0.3}; // sunk by 0.001
        const HandBox box = placeBox(sides, position);
        const dGeomID plane = groundPlane();
        ASSERT_NE(plane, nullptr);

        if (planeFirst) {
            collideCallback(nullptr, plane, box.geom);
        } else {
            collideCallback(nullptr, box.geom, plane);
        }
        const int count = planeFirst ? expectContactsBetween(box.body, nullptr, box.body)
                                     : expectContactsBetween(box.body, box.body, nullptr);
        EXPECT_GE(count, 1);
        EXPECT_LE(count, CONTACTS_PER_PAIR);
        EXPECT_EQ(takeCensus(sceneWorld).joints, count);

        // Attached the right way round, the joints hold the box up: in free fall it would be
        // moving down at g * h after the step.
        dWorldStep(sceneWorld, WORLD_STEP);
        dJointGroupEmpty(contactGroup);
        EXPECT_GT(dBodyGetLinearVel(box.body)[1], 0.1 * GRAVITY_Y * WORLD_STEP);
    }
}

TEST(Contacts, TwoTouchingBoxesFirstGeomsBodyFirst) {
    for (bool lowerFirst : {false, true}) {
        SCOPED_TRACE(lowerFirst ? "lower box first" : "upper box first");
        ScopedScene scene;
        const dVector3 lowerSides = {1.0, 0.2, 1.0};
        const dVector3 upperSides = {0.3, 0.3, 0.3};
        const dVector3 lowerAt = {0, 3, 0};
        const dVector3 upperAt = {0.1, 3 + 0.1 + 0.15 - 0.002, 0.1};
        const HandBox lower = placeBox(lowerSides, lowerAt);
        const HandBox upper = placeBox(upperSides, upperAt, 0, 1, 0, 0.3);
        const HandBox& first = lowerFirst ? lower : upper;
        const HandBox& second = lowerFirst ? upper : lower;

        collideCallback(nullptr, first.geom, second.geom);
        const int count = expectContactsBetween(upper.body, first.body, second.body);
        EXPECT_GE(count, 1);
        EXPECT_LE(count, CONTACTS_PER_PAIR);
        EXPECT_EQ(dBodyGetNumJoints(lower.body), count);
        EXPECT_EQ(takeCensus(sceneWorld).joints, count);
    }
}

// Two cubes turned 45 degrees about z, one up and to the side of the other: their bounding
// boxes overlap but the diamonds they make in the x-y plane keep a gap.
TEST(Contacts, OverlappingBoundsWithoutTouchMakeNoJoint) {
    ScopedScene scene;
    const dVector3 sides = {1, 1, 1};
    const dVector3 firstAt = {0, 3, 0};
    const dVector3 secondAt = {1.2, 4.2, 0};
    const HandBox first = placeBox(sides, firstAt, 0, 0, 1, EIGHTH_TURN);
    const HandBox second = placeBox(sides, secondAt, 0, 0, 1, EIGHTH_TURN);
    dReal a[6];
    dReal b[6];
    dGeomGetAABB(first.geom, a);
    dGeomGetAABB(second.geom, b);
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_LT(b[2 * axis], a[2 * axis + 1]) << "bounds apart along axis " << axis;
        ASSERT_LT(a[2 * axis], b[2 * axis + 1]) << "bounds apart along axis " << axis;
    }

    collideCallback(nullptr, first.geom, second.geom);
    collideCallback(nullptr, second.geom, first.geom);
    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
    EXPECT_EQ(dBodyGetNumJoints(first.body), 0);
    EXPECT_EQ(dBodyGetNumJoints(second.body), 0);
    EXPECT_EQ(takeCensus(sceneWorld).joints, 0);
}

// A square plate lying flat on a square slab of the same width, turned 45 degrees: the faces
// meet in an octagon, more touching points than four.
TEST(Contacts, FaceOnFaceMakesAtMostFourJoints) {
    ScopedScene scene;
    const dVector3 slabSides = {0.8, 0.2, 0.8};
    const dVector3 plateSides = {0.8, 0.1, 0.8};
    const dVector3 slabAt = {0, 3, 0};
    const dVector3 plateAt = {0, 3 + 0.1 + 0.05 - 0.002, 0};
    const HandBox slab = placeBox(slabSides, slabAt);
    const HandBox plate = placeBox(plateSides, plateAt, 0, 1, 0, EIGHTH_TURN);
    std::array<dContactGeom, 16> all{};
    ASSERT_GT(dCollide(plate.geom, slab.geom, all.size(), all.data(), sizeof(dContactGeom)),
              CONTACTS_PER_PAIR);

    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
    EXPECT_EQ(dBodyGetNumJoints(plate.body), CONTACTS_PER_PAIR);
    EXPECT_EQ(takeCensus(sceneWorld).joints, CONTACTS_PER_PAIR);
}

// A box lying flat with four equally deep corner contacts and no spin: by symmetry the four
// normal impulses are equal and the turning parts cancel, so each contact row sees
// (4/m + cfm/h) P = c - v* with v* the velocity after gravity alone, and the box leaves the step
// with (cfm/h v* + 4/m c) / (4/m + cfm/h). The target c is the larger of the world's error
// reduction ERP depth / h and, for an approach faster than bounce_vel, bounce times the approach.
struct DropCase {
    dReal speed; // downward, when the step starts
    bool bounces;
};

TEST(Contacts, ImpactBouncesWithTheSurfacesRestitution) {
    constexpr std::array<DropCase, 4> cases = {
        {{1.0, true}, {0.4, true}, {0.12, true}, {0.08, false}}};
    const dVector3 sides = {0.3, 0.2, 0.3};
    constexpr dReal depth = 1e-4;
    for (const DropCase& drop : cases) {
        SCOPED_TRACE(testing::Message() << "impact speed " << drop.speed);
        ScopedScene scene;
        const dVector3 position = {0, 0.5 * sides[1] - depth, 0};
        const HandBox box = placeBox(sides, position);
        dBodySetLinearVel(box.body, 0, -drop.speed, 0);
        std::array<dContactGeom, MAX_CONTACTS> touch{};
        ASSERT_EQ(
            dCollide(box.geom, groundPlane(), MAX_CONTACTS, touch.data(), sizeof(dContactGeom)), 4);

        stepScene();

        dMass mass;
        dBodyGetMass(box.body, &mass);
        const dReal k = 4 / mass.mass;
        const dReal soft = CONTACT_SOFT_CFM / WORLD_STEP;
        const dReal correction = dWorldGetERP(sceneWorld) * depth / WORLD_STEP;
        const dReal target = drop.bounces ? std::max(correction, BOUNCE * drop.speed) : correction;
        ASSERT_EQ(drop.speed > BOUNCE_VEL, drop.bounces);
        const dReal free = -drop.speed + GRAVITY_Y * WORLD_STEP;
        const dReal expected = (soft * free + k * target) / (k + soft);
        const dReal* v = dBodyGetLinearVel(box.body);
        EXPECT_NEAR(v[1], expected, 1e-9);
        EXPECT_NEAR(v[0], 0, 1e-12);
        EXPECT_NEAR(v[2], 0, 1e-12);
        if (drop.bounces) {
            EXPECT_GT(v[1], 0.8 * BOUNCE * drop.speed); // a rebound all the same, if soft
        } else {
            EXPECT_LT(v[1], 0.5 * BOUNCE * drop.speed);
        }
    }
}

// With no friction approximation flag mu bounds each contact's friction force in each direction,
// whatever the normal load. A box sliding too fast to be stopped within one step therefore
// loses m du = -contacts * mu * h of momentum, for a heavy box as for a light one.
TEST(Contacts, SlidingFrictionIsAFixedForceBound) {
    ScopedScene scene;
    struct Slider {
        dVector3 sides;
        dReal x;
        HandBox box;
    };
    std::array<Slider, 2> sliders = {{{{0.4, 0.2, 0.4}, -3, {}}, {{0.6, 0.5, 0.6}, 3, {}}}};
    constexpr dReal depth = 1e-4;
    constexpr dReal speed = 1;
    for (Slider& slider : sliders) {
        const dVector3 at = {slider.x, 0.5 * slider.sides[1] - depth, 0};
        slider.box = placeBox(slider.sides, at);
        dBodySetLinearVel(slider.box.body, speed, 0, 0);
    }
    dMass light;
    dMass heavy;
    dBodyGetMass(sliders[0].box.body, &light);
    dBodyGetMass(sliders[1].box.body, &heavy);
    ASSERT_GT(heavy.mass, 4 * light.mass);

    for (const Slider& slider : sliders) {
        std::array<dContactGeom, MAX_CONTACTS> touch{};
        ASSERT_EQ(dCollide(slider.box.geom, groundPlane(), MAX_CONTACTS, touch.data(),
                           sizeof(dContactGeom)),
                  4);
    }
    constexpr int contacts = 4;
    // Too fast to stop in one step at this bound, so every contact slides.
    ASSERT_GT(light.mass * speed, contacts * MU * WORLD_STEP);

    stepScene();

    for (const Slider& slider : sliders) {
        SCOPED_TRACE(testing::Message() << "box at x " << slider.x);
        dMass mass;
        dBodyGetMass(slider.box.body, &mass);
        const dReal change = mass.mass * (dBodyGetLinearVel(slider.box.body)[0] - speed);
        EXPECT_NEAR(change, -contacts * MU * WORLD_STEP, 1e-9);
    }
}

} // namespace
