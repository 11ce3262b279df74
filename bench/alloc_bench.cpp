// Heap allocations of a settled frame, split by the library call that makes them and charged to
// their owner (tests/support/alloc_count.h). The whole frame as the program runs it is counted by
// the probe in program_run's runs; here each call is counted alone.
#include <array>
#include <cstdio>
#include <string>

#include "app/frame_loop.h"
#include "bench/bench_window.h"
#include "bench/results.h"
#include "bench/scene_setup.h"
#include "physics/contacts.h"
#include "physics/frame.h"
#include "physics/scene.h"
#include "support/alloc_count.h"
#include "support/scene_builder.h"

namespace {

constexpr int WARM_FRAMES = 50; // let every arena and cache reach its size first
constexpr int COUNTED_FRAMES = 100;

enum Step { POLL, CLEAR, COLLIDE, WORLD_STEP, EMPTY, DRAW, SWAP, SLEEP, STEP_COUNT };
constexpr std::array<const char*, STEP_COUNT> STEP_NAMES = {
    "poll",       "clear", "dSpaceCollide", "dWorldStep", "dJointGroupEmpty",
    "renderGeom", "swap",  "sleep"};

// One frame of the loop, each step counted into its own tally: the calls of the frame loop and of
// runFrame one by one, since each is what is measured.
void countedSteps(BenchWindow& window, std::array<allocs::Tally, STEP_COUNT>& tallies) {
    allocs::start(tallies[POLL]);
    window.pumpMessages();
    allocs::start(tallies[CLEAR]);
    clearFrame();
    allocs::start(tallies[COLLIDE]);
    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
    allocs::start(tallies[WORLD_STEP]);
    dWorldStep(sceneWorld, FRAME_TIME_STEP);
    allocs::start(tallies[EMPTY]);
    dJointGroupEmpty(contactGroup);
    allocs::start(tallies[DRAW]);
    drawScene();
    allocs::start(tallies[SWAP]);
    swapBuffers(window.surface());
    allocs::start(tallies[SLEEP]);
    sleepMilliseconds(FRAME_SLEEP_MS);
    allocs::stop();
}

void putTally(ResultFile& results, const std::string& prefix, const allocs::Tally& tally,
              double frames) {
    long total = 0;
    for (int owner = 0; owner < allocs::OWNER_COUNT; ++owner) {
        const std::string key = prefix + "/" + allocs::OWNER_NAMES[owner];
        results.put(key + ".count", static_cast<double>(tally.count[owner]) / frames);
        results.put(key + ".bytes", static_cast<double>(tally.bytes[owner]) / frames);
        total += tally.count[owner];
    }
    results.put(prefix + "/all.count", static_cast<double>(total) / frames);
    results.put(prefix + "/other_threads.count", static_cast<double>(tally.otherThreads) / frames);
}

void add(allocs::Tally& into, const allocs::Tally& from) {
    for (int owner = 0; owner < allocs::OWNER_COUNT; ++owner) {
        into.count[owner] += from.count[owner];
        into.bytes[owner] += from.bytes[owner];
    }
    into.otherThreads += from.otherThreads;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESULT_FILE\n", argv[0]);
        return 2;
    }
    if (!allocs::selfCheck()) {
        std::fprintf(stderr, "the allocation counter is not in force: no figures\n");
        return 1;
    }
    BenchWindow window;
    std::array<allocs::Tally, STEP_COUNT> steps{};
    std::array<allocs::Tally, STEP_COUNT> warming{};
    double contacts = 0;
    for (unsigned long seed : SCENE_SEEDS) {
        buildScene(seed);
        stepFrames(SETTLE_FRAMES);
        contacts += contactsNow();
        for (int i = 0; i < WARM_FRAMES; ++i) {
            countedSteps(window, warming);
        }
        for (int i = 0; i < COUNTED_FRAMES; ++i) {
            countedSteps(window, steps);
        }
        destroyWorld();
    }

    ResultFile results(argv[1]);
    const double frames = static_cast<double>(COUNTED_FRAMES) * SCENE_SEEDS.size();
    results.put("allocs/contacts", contacts / SCENE_SEEDS.size());
    allocs::Tally sum{};
    for (int step = 0; step < STEP_COUNT; ++step) {
        putTally(results, std::string("allocs/") + STEP_NAMES[step], steps[step], frames);
        add(sum, steps[step]);
    }
    putTally(results, "allocs/steps", sum, frames);
    return 0;
}
