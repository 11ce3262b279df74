// The physics of one frame of the twenty-box scene, falling and settled: the product's stepScene,
// the collision alone, and the same scene run with ODE's quick stepper instead; and the building
// of the scene at start-up.
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

#include "bench/scene_setup.h"
#include "physics/frame.h"
#include "physics/scene.h"
#include "support/scene_builder.h"

namespace {

enum class Phase { Falling, Settled };
enum class Stepper { Exact, Quick };

// Fixed counts, so that each repetition builds (and settles) its scene once: 100 passes through
// the falling phase, and 2,000 frames of the settled pile.
constexpr int FALLING_ITERATIONS = 100 * FALLING_FRAMES;
constexpr int SETTLED_ITERATIONS = 2000;
constexpr int REPETITIONS = 3;
enum class Measure { Frame, CollisionOnly };

// One frame with the given stepper. The exact one is the product's frame; the product has no frame
// with ODE's iterative stepper, so that one is the product's with dWorldQuickStep in place of its
// advanceScene, for comparison.
void stepWith(Stepper stepper) {
    if (stepper == Stepper::Exact) {
        stepScene();
        return;
    }
    collideScene();
    dWorldQuickStep(sceneWorld, FRAME_TIME_STEP);
    emptyContacts();
}

void advance(int frames, Stepper stepper) {
    for (int i = 0; i < frames; ++i) {
        stepWith(stepper);
    }
}

// The mean number of contacts over the frames a benchmark of this phase runs through.
double meanContacts(unsigned long seed, Phase phase, Stepper stepper) {
    buildScene(seed);
    double total = 0;
    int frames = 0;
    if (phase == Phase::Falling) {
        for (; frames < FALLING_FRAMES; ++frames) {
            total += contactsNow();
            stepWith(stepper);
        }
    } else {
        advance(SETTLE_FRAMES, stepper);
        for (; frames < 100; ++frames) {
            total += contactsNow();
            stepWith(stepper);
        }
    }
    destroyWorld();
    return total / frames;
}

// One frame per iteration. The falling phase starts the scene again after FALLING_FRAMES frames,
// so every iteration is one of the first FALLING_FRAMES; the settled phase goes on from frame
// SETTLE_FRAMES, where the pile no longer moves.
void physicsFrames(benchmark::State& state, unsigned long seed, Phase phase, Stepper stepper,
                   Measure measure) {
    using Clock = std::chrono::steady_clock;
    buildScene(seed);
    if (phase == Phase::Settled) {
        advance(SETTLE_FRAMES, stepper);
    }
    int frame = 0;
    for (auto _ : state) {
        if (phase == Phase::Falling && frame == FALLING_FRAMES) {
            state.PauseTiming();
            destroyWorld();
            buildScene(seed);
            frame = 0;
            state.ResumeTiming();
        }
        if (measure == Measure::Frame) {
            stepWith(stepper);
        } else {
            // The collision timed alone and undone, then the frame itself, which collides the
            // unchanged scene again: the scene goes on exactly as under the frame benchmark.
            const Clock::time_point start = Clock::now();
            collideScene();
            const Clock::time_point end = Clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            emptyContacts();
            stepWith(stepper);
        }
        ++frame;
    }
    destroyWorld();
    state.counters["contacts"] = meanContacts(seed, phase, stepper);
}

// What the scene adds to start-up: the world, the ground and the twenty boxes, built in place.
void sceneBuild(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    unsigned long seed = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        buildScene(SCENE_SEEDS[seed++ % SCENE_SEEDS.size()]);
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        destroyWorld();
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("physics/build", sceneBuild)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(REPETITIONS)
        ->ReportAggregatesOnly(true);
    struct Kind {
        const char* name;
        Stepper stepper;
        Measure measure;
    };
    constexpr Kind kinds[] = {
        {"frame", Stepper::Exact, Measure::Frame},
        {"collide", Stepper::Exact, Measure::CollisionOnly},
        {"quickframe", Stepper::Quick, Measure::Frame},
    };
    constexpr std::pair<const char*, Phase> phases[] = {{"falling", Phase::Falling},
                                                        {"settled", Phase::Settled}};
    for (const auto& [phaseName, phase] : phases) {
        for (const Kind& kind : kinds) {
            for (unsigned long seed : SCENE_SEEDS) {
                const std::string name = std::string("physics/") + kind.name + "/" + phaseName +
                                         "/seed:" + std::to_string(seed);
                benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
                    name.c_str(), physicsFrames, seed, phase, kind.stepper, kind.measure);
                b->Unit(benchmark::kMicrosecond)
                    ->Iterations(phase == Phase::Falling ? FALLING_ITERATIONS : SETTLED_ITERATIONS)
                    ->Repetitions(REPETITIONS)
                    ->ReportAggregatesOnly(true);
                if (kind.measure == Measure::CollisionOnly) {
                    b->UseManualTime();
                }
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    // The phases, for the table's labels.
    benchmark::AddCustomContext("falling_frames", std::to_string(FALLING_FRAMES));
    benchmark::AddCustomContext("settle_frames", std::to_string(SETTLE_FRAMES));
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
