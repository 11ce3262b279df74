// The world, its space and the object table as createWorld leaves them, and a scene made twice.
#include <gtest/gtest.h>

#include "physics/scene.h"
#include "scene_fixture.h"
#include "support/documented.h"

namespace {

void expectEmptyTable() {
    EXPECT_EQ(sceneObjectCount, 0);
    for (const SceneObject& object : sceneObjects) {
        EXPECT_EQ(object.body, nullptr);
        for (dGeomID geom : object.geoms) {
            EXPECT_EQ(geom, nullptr);
        }
    }
}

void expectFreshScene() {
    expectEmptyTable();

    // A top-level hash space holding the ground plane alone.
    ASSERT_NE(sceneSpace, nullptr);
    EXPECT_EQ(dGeomGetClass(reinterpret_cast<dGeomID>(sceneSpace)), dHashSpaceClass);
    EXPECT_EQ(dGeomGetSpace(reinterpret_cast<dGeomID>(sceneSpace)), nullptr);
    ASSERT_EQ(dSpaceGetNumGeoms(sceneSpace), 1);
    const dGeomID plane = dSpaceGetGeom(sceneSpace, 0);
    ASSERT_EQ(dGeomGetClass(plane), dPlaneClass);
    dVector4 params;
    dGeomPlaneGetParams(plane, params);
    EXPECT_EQ(params[0], 0);
    EXPECT_EQ(params[1], 1);
    EXPECT_EQ(params[2], 0);
    EXPECT_EQ(params[3], 0);
    EXPECT_EQ(dGeomGetBody(plane), nullptr);

    ASSERT_NE(sceneWorld, nullptr);
    ASSERT_NE(contactGroup, nullptr);
    dVector3 gravity;
    dWorldGetGravity(sceneWorld, gravity);
    EXPECT_EQ(gravity[0], 0);
    EXPECT_EQ(gravity[1], GRAVITY_Y);
    EXPECT_EQ(gravity[2], 0);
    EXPECT_EQ(dWorldGetCFM(sceneWorld), 1e-5);
    const WorldCensus census = takeCensus(sceneWorld);
    EXPECT_EQ(census.bodies, 0);
    EXPECT_EQ(census.joints, 0);
}

TEST(SceneWorld, CreateWorldMakesTheEmptyScene) {
    ScopedScene scene;
    expectFreshScene();
}

TEST(SceneWorld, EveryOtherParameterIsTheLibraryDefault) {
    ScopedScene scene;
    const dWorldID reference = dWorldCreate();
    EXPECT_EQ(dWorldGetERP(sceneWorld), dWorldGetERP(reference));
    EXPECT_EQ(dWorldGetContactMaxCorrectingVel(sceneWorld),
              dWorldGetContactMaxCorrectingVel(reference));
    EXPECT_EQ(dWorldGetContactSurfaceLayer(sceneWorld), dWorldGetContactSurfaceLayer(reference));
    EXPECT_EQ(dWorldGetAutoDisableFlag(sceneWorld), dWorldGetAutoDisableFlag(reference));
    EXPECT_EQ(dWorldGetLinearDamping(sceneWorld), dWorldGetLinearDamping(reference));
    EXPECT_EQ(dWorldGetAngularDamping(sceneWorld), dWorldGetAngularDamping(reference));
    EXPECT_EQ(dWorldGetMaxAngularSpeed(sceneWorld), dWorldGetMaxAngularSpeed(reference));
    dWorldDestroy(reference);

    const dSpaceID referenceSpace = dHashSpaceCreate(nullptr);
    int minLevel = 0;
    int maxLevel = 0;
    int referenceMin = 0;
    int referenceMax = 0;
    dHashSpaceGetLevels(sceneSpace, &minLevel, &maxLevel);
    dHashSpaceGetLevels(referenceSpace, &referenceMin, &referenceMax);
    EXPECT_EQ(minLevel, referenceMin);
    EXPECT_EQ(maxLevel, referenceMax);
    dSpaceDestroy(referenceSpace);
}

// The second scene of a process starts as empty as the first; the sanitizer build's leak check
// sees whatever the first one left behind.
TEST(SceneWorld, CreateFillStepDestroyTwice) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ScopedScene scene(round + 7);
        expectFreshScene();
        fillTable();
        EXPECT_EQ(sceneObjectCount, SCENE_BOXES);
        EXPECT_EQ(dSpaceGetNumGeoms(sceneSpace), SCENE_BOXES + 1);
        EXPECT_EQ(takeCensus(sceneWorld).bodies, SCENE_BOXES);
        stepFrames(50);
    }
}

void expectNoScene() {
    EXPECT_EQ(sceneWorld, nullptr);
    EXPECT_EQ(sceneSpace, nullptr);
    EXPECT_EQ(contactGroup, nullptr);
    expectEmptyTable();
}

// Every handle the scene gave out is null afterwards, not freed memory, and the table is empty.
TEST(SceneWorld, DestroyWorldLeavesNoStaleHandle) {
    buildScene(11);
    stepFrames(10);
    EXPECT_EQ(sceneObjectCount, SCENE_BOXES);

    destroyWorld();

    expectNoScene();
}

// A run that built no scene (a benchmark whose filter matched nothing) may still end with
// destroyWorld; ODE must be left able to make the next scene.
TEST(SceneWorld, DestroyWorldWithNoWorldDoesNothing) {
    ASSERT_EQ(sceneWorld, nullptr) << "a scene was left from an earlier test";
    destroyWorld();
    expectNoScene();

    ScopedScene scene;
    expectFreshScene();
}

TEST(SceneWorld, DestroyWorldTwiceFreesTheSceneOnce) {
    buildScene(3);
    stepFrames(5);
    destroyWorld();
    destroyWorld();
    expectNoScene();

    ScopedScene scene;
    expectFreshScene();
    fillTable();
    stepFrames(5);
    EXPECT_EQ(takeCensus(sceneWorld).bodies, SCENE_BOXES);
}

} // namespace
