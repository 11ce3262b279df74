// Heap allocations of a settled frame, split by the part of the frame that makes them and charged
// to their owner (tests/support/alloc_count.h). The whole frame as the program runs it is counted
// by the probe in program_run's runs; here each part is counted alone.
#include <array>
#include <cstdio>
#include <string>

#include "bench/bench_window.h"
#include "bench/frame_parts.h"
#include "bench/results.h"
#include "bench/scene_setup.h"
#include "physics/scene.h"
#include "support/alloc_count.h"
#include "support/scene_builder.h"

namespace {

constexpr int WARM_FRAMES = 50; // let every arena and cache reach its size first
constexpr int COUNTED_FRAMES = 100;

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
}

void add(allocs::Tally& into, const allocs::Tally& from) {
    for (int owner = 0; owner < allocs::OWNER_COUNT; ++owner) {
        into.count[owner] += from.count[owner];
        into.bytes[owner] += from.bytes[owner];
    }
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
    std::array<allocs::Tally, PART_COUNT> parts{};
    std::array<allocs::Tally, PART_COUNT> warming{};
    // Each part's allocations in a tally of its own.
    const auto countInto = [](std::array<allocs::Tally, PART_COUNT>& tallies) {
        return [&tallies](int part) {
            if (part < PART_COUNT) {
                allocs::start(tallies[part]);
            } else {
                allocs::stop();
            }
        };
    };
    double contacts = 0;
    for (unsigned long seed : SCENE_SEEDS) {
        buildScene(seed);
        stepFrames(SETTLE_FRAMES);
        contacts += contactsNow();
        for (int i = 0; i < WARM_FRAMES; ++i) {
            runFrameByParts(window, countInto(warming));
        }
        for (int i = 0; i < COUNTED_FRAMES; ++i) {
            runFrameByParts(window, countInto(parts));
        }
        destroyWorld();
    }

    ResultFile results(argv[1]);
    const double frames = static_cast<double>(COUNTED_FRAMES) * SCENE_SEEDS.size();
    results.put("allocs/contacts", contacts / SCENE_SEEDS.size());
    allocs::Tally sum{};
    for (int part = 0; part < PART_COUNT; ++part) {
        putTally(results, std::string("allocs/") + PART_NAMES[part], parts[part], frames);
        add(sum, parts[part]);
    }
    putTally(results, "allocs/steps", sum, frames);
    return 0;
}
