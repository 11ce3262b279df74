// Heap allocations of a settled frame, split by the call that makes them and charged to their
// owner (alloc_count.h): first step by step with the library calls of a frame, then the product's
// own frame (poll, clear, runFrame, swap, sleep) as the frame loop runs it.
#include <GL/gl.h>
#include <array>
#include <cstdio>
#include <string>

#include "app/frame_loop.h"
#include "bench/alloc_count.h"
#include "bench/bench_window.h"
#include "bench/results.h"
#include "bench/scene_setup.h"
#include "physics/contacts.h"
#include "physics/frame.h"
#include "physics/scene.h"

namespace {

constexpr int WARM_FRAMES = 50; // let every arena and cache reach its size first
constexpr int COUNTED_FRAMES = 100;

enum Step { POLL, CLEAR, COLLIDE, WORLD_STEP, EMPTY, DRAW, SWAP, SLEEP, STEP_COUNT };
constexpr std::array<const char*, STEP_COUNT> STEP_NAMES = {
    "poll",       "clear", "dSpaceCollide", "dWorldStep", "dJointGroupEmpty",
    "renderGeom", "swap",  "sleep"};

void poll() {
    Message message{};
    while (peekMessage(&message)) {
        dispatchMessage(&message);
    }
}

void clearFrame() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// One frame of the loop, each step counted into its own tally.
void countedSteps(BenchWindow& window, std::array<allocs::Tally, STEP_COUNT>& tallies) {
    allocs::start(tallies[POLL]);
    poll();
    allocs::start(tallies[CLEAR]);
    clearFrame();
    allocs::start(tallies[COLLIDE]);
    dSpaceCollide(sceneSpace, nullptr, &collideCallback);
    allocs::start(tallies[WORLD_STEP]);
    dWorldStep(sceneWorld, FRAME_TIME_STEP);
    allocs::start(tallies[EMPTY]);
    dJointGroupEmpty(contactGroup);
    allocs::start(tallies[DRAW]);
    drawSceneObjects();
    allocs::start(tallies[SWAP]);
    swapBuffers(window.deviceContext());
    allocs::start(tallies[SLEEP]);
    sleepMilliseconds(FRAME_SLEEP_MS);
    allocs::stop();
}

// The product's frame, as the frame loop makes it.
void productFrame(BenchWindow& window) {
    poll();
    clearFrame();
    runFrame();
    swapBuffers(window.deviceContext());
    sleepMilliseconds(FRAME_SLEEP_MS);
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
    allocs::Tally product{};
    allocs::Tally productSum{};
    double contacts = 0;
    for (unsigned long seed : SCENE_SEEDS) {
        buildScene(seed);
        advance(SETTLE_FRAMES, Stepper::Exact);
        contacts += contactsNow();
        for (int i = 0; i < WARM_FRAMES; ++i) {
            productFrame(window);
        }
        for (int i = 0; i < COUNTED_FRAMES; ++i) {
            countedSteps(window, steps);
        }
        allocs::Tally seedProduct{};
        for (int i = 0; i < COUNTED_FRAMES; ++i) {
            allocs::start(seedProduct);
            productFrame(window);
            allocs::stop();
        }
        add(product, seedProduct);
        destroyWorld();
    }

    ResultFile results(argv[1]);
    const double frames = static_cast<double>(COUNTED_FRAMES) * SCENE_SEEDS.size();
    results.put("allocs/contacts", contacts / SCENE_SEEDS.size());
    for (int step = 0; step < STEP_COUNT; ++step) {
        putTally(results, std::string("allocs/") + STEP_NAMES[step], steps[step], frames);
        add(productSum, steps[step]);
    }
    putTally(results, "allocs/steps", productSum, frames);
    putTally(results, "allocs/frame", product, frames);
    return 0;
}
