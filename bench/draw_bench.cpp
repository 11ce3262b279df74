// Drawing the twenty boxes on the program's own 640 x 480 context (Mesa's software renderer under
// Xvfb), against an empty frame in the same context, and the buffer swap that shows the frame.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>

#include "app/frame_loop.h"
#include "bench/bench_window.h"
#include "bench/scene_setup.h"
#include "physics/frame.h"
#include "physics/scene.h"
#include "support/scene_builder.h"

namespace {

std::unique_ptr<BenchWindow> window;

enum class Phase { Falling, Settled };
// Mid-fall: the column of boxes spread over the view, nothing yet at rest.
constexpr int FALLING_DRAW_FRAME = FALLING_FRAMES / 2;
constexpr int REPETITIONS = 3;
constexpr double MIN_TIME_S = 0.3;

// The scene at the given frame, built once for all benchmarks that draw it in a row.
void holdScene(unsigned long seed, Phase phase) {
    static unsigned long heldSeed = 0;
    static Phase heldPhase = Phase::Falling;
    static bool held = false;
    if (held && heldSeed == seed && heldPhase == phase) {
        return;
    }
    destroyWorld(); // the scene held before, if any
    buildScene(seed);
    stepFrames(phase == Phase::Falling ? FALLING_DRAW_FRAME : SETTLE_FRAMES);
    heldSeed = seed;
    heldPhase = phase;
    held = true;
}

// Each iteration draws an empty frame (clear and finish), then the frame of boxes (clear, every
// slot drawn, finish), then swaps, each timed on its own: the three figures come from the same
// moments of a shared, busy machine. The benchmark's time is the frame of boxes.
void boxesFrame(benchmark::State& state, unsigned long seed, Phase phase) {
    using Clock = std::chrono::steady_clock;
    holdScene(seed, phase);
    double emptySeconds = 0;
    double swapSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point emptyStart = Clock::now();
        clearFrame();
        glFinish();
        const Clock::time_point boxesStart = Clock::now();
        clearFrame();
        drawScene();
        glFinish();
        const Clock::time_point swapStart = Clock::now();
        swapBuffers(window->deviceContext());
        const Clock::time_point swapEnd = Clock::now();
        emptySeconds += std::chrono::duration<double>(boxesStart - emptyStart).count();
        swapSeconds += std::chrono::duration<double>(swapEnd - swapStart).count();
        state.SetIterationTime(std::chrono::duration<double>(swapStart - boxesStart).count());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["empty_us"] = emptySeconds / iterations * 1e6;
    state.counters["swap_us"] = swapSeconds / iterations * 1e6;
    window->pumpMessages();
}

void setUp(benchmark::internal::Benchmark* b) {
    // Wall-clock time: most of the work is in llvmpipe's threads, not in this one.
    b->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(MIN_TIME_S)
        ->Repetitions(REPETITIONS)
        ->ReportAggregatesOnly(true);
}

void registerAll() {
    constexpr std::pair<const char*, Phase> phases[] = {{"falling", Phase::Falling},
                                                        {"settled", Phase::Settled}};
    for (unsigned long seed : SCENE_SEEDS) {
        const std::string seedName = "/seed:" + std::to_string(seed);
        for (const auto& [phaseName, phase] : phases) {
            const std::string name = std::string("draw/boxes/") + phaseName + seedName;
            setUp(benchmark::RegisterBenchmark(name.c_str(), boxesFrame, seed, phase));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    window = std::make_unique<BenchWindow>();
    benchmark::AddCustomContext("gl_renderer",
                                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    benchmark::AddCustomContext("gl_version",
                                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyWorld(); // nothing to do where no benchmark built a scene
    window.reset();
    return 0;
}
