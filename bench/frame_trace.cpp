// One run of the twenty-box scene, frame by frame, in the program's window: what each part of a
// frame costs as the boxes fall and the pile builds. Writes a CSV row per frame; the table's
// script takes the phases' medians and the running medians for the plot from it.
//
// The frame is the program's, its calls one by one so that each part is timed alone
// (frame_parts.h), with a glFinish after the drawing so that the rasterisation is counted with
// the drawing, not the swap.
#include <GL/gl.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "bench/frame_parts.h"
#include "bench/scene_setup.h"
#include "physics/scene.h"
#include "support/scene_builder.h"

namespace {

constexpr int TRACE_FRAMES = 3000;
constexpr unsigned long TRACE_SEED = SCENE_SEEDS[0];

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CSV_FILE\n", argv[0]);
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

    return writeCsv(argv[1], frames) ? 0 : 2;
}
