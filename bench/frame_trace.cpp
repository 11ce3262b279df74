// One run of the twenty-box scene, frame by frame, in the program's window: what each part of a
// frame costs as the boxes fall and the pile builds. Writes a CSV row per frame, the same again
// as running medians (a busy machine spikes single frames), and the medians of the falling and
// the settled phase to the result file.
//
// The frame is the program's, its calls one by one so that each part is timed alone
// (frame_parts.h), with a glFinish after the drawing so that the rasterisation is counted with
// the drawing, not the swap.
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "bench/frame_parts.h"
#include "bench/results.h"
#include "bench/scene_setup.h"
#include "physics/scene.h"
#include "support/scene_builder.h"

namespace {

constexpr int TRACE_FRAMES = 3000;
constexpr unsigned long TRACE_SEED = SCENE_SEEDS[0];
constexpr int SMOOTHING_HALF_WIDTH = 7; // running medians over 15 frames

struct FrameCost {
    int contacts;
    std::array<double, PART_COUNT> us;
    double total() const {
        double sum = 0;
        for (double part : us) {
            sum += part;
        }
        return sum;
    }
};

void putPhase(ResultFile& results, const std::vector<FrameCost>& frames, const char* phase,
              int first, int end) {
    // The median over the phase's frames of figure(frame).
    const auto put = [&](const std::string& key, const auto& figure) {
        std::vector<double> values;
        for (int f = first; f < end; ++f) {
            values.push_back(figure(frames[f]));
        }
        results.put(std::string("trace/") + phase + "." + key, median(values));
    };
    for (int part = 0; part < PART_COUNT; ++part) {
        put(std::string(PART_NAMES[part]) + "_us",
            [part](const FrameCost& f) { return f.us[part]; });
    }
    put("frame_us", [](const FrameCost& f) { return f.total(); });
    put("contacts", [](const FrameCost& f) { return double(f.contacts); });
}

// Each figure of frame f replaced by the median of frames f-7 .. f+7 (fewer at the ends).
std::vector<FrameCost> runningMedians(const std::vector<FrameCost>& frames) {
    const int n = static_cast<int>(frames.size());
    std::vector<FrameCost> smoothed(frames.size());
    std::vector<double> window;
    for (int f = 0; f < n; ++f) {
        const int first = std::max(0, f - SMOOTHING_HALF_WIDTH);
        const int end = std::min(n, f + SMOOTHING_HALF_WIDTH + 1);
        window.clear();
        for (int g = first; g < end; ++g) {
            window.push_back(frames[g].contacts);
        }
        smoothed[f].contacts = static_cast<int>(median(window));
        for (int part = 0; part < PART_COUNT; ++part) {
            window.clear();
            for (int g = first; g < end; ++g) {
                window.push_back(frames[g].us[part]);
            }
            smoothed[f].us[part] = median(window);
        }
    }
    return smoothed;
}

bool writeCsv(const char* path, const std::vector<FrameCost>& frames) {
    std::FILE* csv = std::fopen(path, "w");
    if (!csv) {
        std::perror(path);
        return false;
    }
    std::fprintf(csv, "frame,contacts");
    for (const char* name : PART_NAMES) {
        std::fprintf(csv, ",%s_ms", name);
    }
    std::fprintf(csv, ",frame_ms\n");
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::fprintf(csv, "%zu,%d", f, frames[f].contacts);
        for (double us : frames[f].us) {
            std::fprintf(csv, ",%.4f", us / 1e3);
        }
        std::fprintf(csv, ",%.4f\n", frames[f].total() / 1e3);
    }
    return std::fclose(csv) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CSV_FILE SMOOTHED_CSV_FILE RESULT_FILE\n", argv[0]);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    BenchWindow window;
    buildScene(TRACE_SEED);

    std::vector<FrameCost> frames(TRACE_FRAMES);
    for (FrameCost& frame : frames) {
        std::array<Clock::time_point, PART_COUNT + 1> at;
        double countingUs = 0;
        runFrameByParts(window, [&](int part) {
            if (part == STEP) {
                // The contacts are counted while they exist; the counting is ours, not the frame's.
                const Clock::time_point counting = Clock::now();
                frame.contacts = liveContacts();
                countingUs =
                    std::chrono::duration<double, std::micro>(Clock::now() - counting).count();
            } else if (part == SWAP) {
                glFinish(); // the rasterisation counted with the drawing, not the swap
            }
            at[part] = Clock::now();
        });
        for (int part = 0; part < PART_COUNT; ++part) {
            frame.us[part] =
                std::chrono::duration<double, std::micro>(at[part + 1] - at[part]).count();
        }
        frame.us[COLLIDE] -= countingUs;
    }
    destroyWorld();

    if (!writeCsv(argv[1], frames) || !writeCsv(argv[2], runningMedians(frames))) {
        return 2;
    }
    ResultFile results(argv[3]);
    putPhase(results, frames, "falling", 0, FALLING_FRAMES);
    putPhase(results, frames, "settled", SETTLE_FRAMES, TRACE_FRAMES);
    return 0;
}
