// The physics of whole runs of 100,000 frames, one seed of ODE's generator per test: every pose
// stays finite, no box sinks into the floor deeper than the soft contacts allow, no contact joint
// outlives its frame, and ODE's memory stops growing once the pile has settled.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>

#include "physics/frame.h"
#include "physics/scene.h"
#include "support/documented.h"
#include "support/scene_builder.h"

namespace {

constexpr int SOAK_FRAMES = 100000;
// By then every seed's pile has landed (a few hundred frames) and come to rest; the softness
// bound holds from here on.
constexpr int REST_FRAME = 2000;
// ODE's memory is sampled here, long after the pile settled, and must not grow from here on.
constexpr int MEMORY_FRAME = SOAK_FRAMES / 2;
// At rest: no corner of any box moves faster than this (the landing speeds are metres a second).
constexpr double REST_SPEED = 1e-2;

// Every byte ODE takes and gives back, through its own allocator hooks.
struct OdeHeap {
    std::int64_t bytesInUse = 0;
    std::int64_t allocations = 0;
};
OdeHeap odeHeap;

void* countedAlloc(dsizeint size) {
    odeHeap.bytesInUse += static_cast<std::int64_t>(size);
    ++odeHeap.allocations;
    return std::malloc(size);
}
void* countedRealloc(void* block, dsizeint oldSize, dsizeint newSize) {
    odeHeap.bytesInUse += static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize);
    ++odeHeap.allocations;
    return std::realloc(block, newSize);
}
void countedFree(void* block, dsizeint size) {
    odeHeap.bytesInUse -= static_cast<std::int64_t>(size);
    std::free(block);
}

bool finite(const dReal* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// How far the box's lowest corner lies below the floor y = 0 (negative: above it). For rotation R
// and side lengths L, the corners lie at y +- (|R10| L0 + |R11| L1 + |R12| L2) / 2 around the
// centre.
double depthBelowFloor(const SceneObject& object) {
    const dReal* position = dBodyGetPosition(object.body);
    const dReal* rotation = dBodyGetRotation(object.body); // 3 rows of 4, row-major
    dVector3 sides;
    dGeomBoxGetLengths(object.geoms[0], sides);
    const double halfHeight =
        0.5 * (std::fabs(rotation[4]) * sides[0] + std::fabs(rotation[5]) * sides[1] +
               std::fabs(rotation[6]) * sides[2]);
    return halfHeight - position[1];
}

// The fastest-moving corner of the box, from the body's velocity at each corner.
double fastestCorner(const SceneObject& object) {
    dVector3 sides;
    dGeomBoxGetLengths(object.geoms[0], sides);
    double fastest = 0;
    for (int corner = 0; corner < 8; ++corner) {
        dVector3 velocity;
        dBodyGetRelPointVel(object.body, (corner & 1 ? 0.5 : -0.5) * sides[0],
                            (corner & 2 ? 0.5 : -0.5) * sides[1],
                            (corner & 4 ? 0.5 : -0.5) * sides[2], velocity);
        fastest =
            std::fmax(fastest, std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] +
                                         velocity[2] * velocity[2]));
    }
    return fastest;
}

class Soak : public ::testing::TestWithParam<unsigned long> {
  protected:
    void SetUp() override {
        // Before ODE is initialised, so that every allocation of the run goes through the hooks.
        odeHeap = OdeHeap{};
        dSetAllocHandler(countedAlloc);
        dSetReallocHandler(countedRealloc);
        dSetFreeHandler(countedFree);
        buildScene(GetParam());
    }
    void TearDown() override {
        destroyWorld();
        dSetAllocHandler(nullptr);
        dSetReallocHandler(nullptr);
        dSetFreeHandler(nullptr);
    }
};

TEST_P(Soak, HundredThousandFrames) {
    ASSERT_EQ(sceneObjectCount, SCENE_BOXES);
    // A soft contact is a spring of stiffness ERP / (h CFM) (ODE's manual on ERP and CFM), so a
    // contact bearing force F is pressed in by F h CFM / ERP. No contact can bear more than the
    // weight of the whole pile.
    double pileWeight = 0;
    for (int i = 0; i < sceneObjectCount; ++i) {
        dMass mass;
        dBodyGetMass(sceneObjects[i].body, &mass);
        pileWeight += mass.mass * -GRAVITY_Y;
    }
    const double restingDepth =
        pileWeight * WORLD_STEP * CONTACT_SOFT_CFM / dWorldGetERP(sceneWorld);

    double fastestSoFar = 0; // over every corner of every frame so far
    double deepestLanding = 0;
    double deepestAtRest = 0;
    std::int64_t bytesAtMemoryFrame = 0;
    std::int64_t allocationsAtMemoryFrame = 0;
    [[maybe_unused]] std::size_t heapAtMemoryFrame = 0; // read only without AddressSanitizer
    int failures = 0; // the first few failures are shown, then the run stops
    constexpr int SHOWN_FAILURES = 5;

    for (int frame = 1; frame <= SOAK_FRAMES && failures < SHOWN_FAILURES; ++frame) {
        double fastestThisFrame = 0;
        for (int i = 0; i < sceneObjectCount; ++i) {
            fastestThisFrame = std::fmax(fastestThisFrame, fastestCorner(sceneObjects[i]));
        }
        fastestSoFar = std::fmax(fastestSoFar, fastestThisFrame);
        if (frame == REST_FRAME) {
            EXPECT_LT(fastestThisFrame, REST_SPEED) << "the pile is not at rest by frame " << frame;
        }

        stepScene();

        for (int i = 0; i < sceneObjectCount && failures < SHOWN_FAILURES; ++i) {
            const SceneObject& object = sceneObjects[i];
            const bool poseFinite = finite(dBodyGetPosition(object.body), 3) &&
                                    finite(dBodyGetRotation(object.body), 12) &&
                                    finite(dBodyGetQuaternion(object.body), 4) &&
                                    finite(dBodyGetLinearVel(object.body), 3) &&
                                    finite(dBodyGetAngularVel(object.body), 3);
            if (!poseFinite) {
                ADD_FAILURE() << "box " << i << " has a NaN or infinite pose at frame " << frame;
                ++failures;
                continue;
            }
            // Contact joints are the scene's only joints; between frames none is left.
            if (dBodyGetNumJoints(object.body) != 0) {
                ADD_FAILURE() << "box " << i << " keeps " << dBodyGetNumJoints(object.body)
                              << " joints after frame " << frame;
                ++failures;
            }
            const double depth = depthBelowFloor(object);
            // Landing: a corner meets the floor only after a step has carried it there, so it may
            // overlap by what a step carries the fastest corner, and once more while its contact
            // and those of the boxes landing on it stop it; then the softness on top.
            const double landingBound = restingDepth + 2 * WORLD_STEP * fastestSoFar;
            const bool landing = frame < REST_FRAME;
            const double bound = landing ? landingBound : restingDepth;
            double& deepest = landing ? deepestLanding : deepestAtRest;
            deepest = std::fmax(deepest, depth);
            if (depth > bound) {
                ADD_FAILURE() << "box " << i << "'s lowest corner is " << depth
                              << " below the floor at frame " << frame << "; at most " << bound;
                ++failures;
            }
        }

        if (frame == MEMORY_FRAME) {
            bytesAtMemoryFrame = odeHeap.bytesInUse;
            allocationsAtMemoryFrame = odeHeap.allocations;
            heapAtMemoryFrame = mallinfo2().uordblks;
        } else if (frame > MEMORY_FRAME && odeHeap.bytesInUse > bytesAtMemoryFrame) {
            ADD_FAILURE() << "ODE holds " << odeHeap.bytesInUse << " bytes at frame " << frame
                          << ", more than the " << bytesAtMemoryFrame << " at frame "
                          << MEMORY_FRAME;
            ++failures;
        }
    }
    ASSERT_EQ(failures, 0);

    EXPECT_GT(bytesAtMemoryFrame, 0) << "the allocator hooks saw nothing of ODE";
    EXPECT_EQ(odeHeap.bytesInUse, bytesAtMemoryFrame);
    // A settled pile needs no fresh memory at all: ODE reuses its step and contact storage.
    EXPECT_EQ(odeHeap.allocations, allocationsAtMemoryFrame)
        << "ODE allocated while stepping a pile at rest";
#if !defined(__SANITIZE_ADDRESS__)
    // The whole process's heap too (under AddressSanitizer its own allocator has the heap).
    EXPECT_LE(mallinfo2().uordblks, heapAtMemoryFrame);
#endif
    std::printf("seed %lu: pile weight %.3f, resting bound %.5f, deepest at rest %.5f, deepest "
                "landing %.4f (fastest corner %.2f), ODE bytes in use %lld\n",
                GetParam(), pileWeight, restingDepth, deepestAtRest, deepestLanding, fastestSoFar,
                static_cast<long long>(bytesAtMemoryFrame));
}

// Seeds whose piles settle differently: 5 and 1234567 shift once, some 30,000 frames in, into a
// configuration that needs more working memory; the rest lie still from a few hundred frames on.
INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::Values(1UL, 2UL, 5UL, 1234567UL),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

} // namespace
