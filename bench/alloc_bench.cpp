// Heap allocations of a settled frame, split by the part of the frame that makes them and charged
// to their owner (tests/support/alloc_count.h). The whole frame as the program runs it is counted
// by the probe in a run of the program; here each part is counted alone. One benchmark per seed,
// one settled frame per iteration; its counters are per frame: "<part>.<owner>.count" and
// ".bytes", and "contacts".
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_window.h"
#include "bench/frame_parts.h"
#include "bench/scene_setup.h"
#include "physics/scene.h"
#include "support/alloc_count.h"
#include "support/scene_builder.h"

namespace {

constexpr int WARM_FRAMES = 50; // let every arena and cache reach its size first
constexpr int COUNTED_FRAMES = 100;

std::unique_ptr<BenchWindow> window;

using PartTallies = std::array<allocs::Tally, PART_COUNT>;

// One frame by parts, each part's allocations in a tally of its own.
void countedFrame(PartTallies& tallies) {
    runFrameByParts(*window, [&tallies](int part) {
        if (part < PART_COUNT) {
            allocs::start(tallies[part]);
        } else {
            allocs::stop();
        }
    });
}

void settledFrames(benchmark::State& state, unsigned long seed) {
    buildScene(seed);
    stepFrames(SETTLE_FRAMES);
    const int contacts = contactsNow();
    PartTallies warming{};
    for (int i = 0; i < WARM_FRAMES; ++i) {
        countedFrame(warming);
    }
    PartTallies parts{};
    for (auto _ : state) {
        countedFrame(parts);
    }
    destroyWorld();

    const auto perFrame = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    for (int part = 0; part < PART_COUNT; ++part) {
        for (int owner = 0; owner < allocs::OWNER_COUNT; ++owner) {
            const std::string key =
                std::string(PART_NAMES[part]) + "." + allocs::OWNER_NAMES[owner];
            state.counters[key + ".count"] =
                perFrame(static_cast<double>(parts[part].count[owner]));
            state.counters[key + ".bytes"] =
                perFrame(static_cast<double>(parts[part].bytes[owner]));
        }
    }
    state.counters["contacts"] = contacts;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    if (!allocs::selfCheck()) {
        std::fprintf(stderr, "the allocation counter is not in force: no figures\n");
        return 1;
    }
    window = std::make_unique<BenchWindow>();
    for (unsigned long seed : SCENE_SEEDS) {
        const std::string name = "allocs/settled/seed:" + std::to_string(seed);
        benchmark::RegisterBenchmark(name.c_str(), settledFrames, seed)
            ->Iterations(COUNTED_FRAMES)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    return 0;
}
