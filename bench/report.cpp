// Prints the one table of a benchmark run, in Markdown, from the result file that the benchmark
// programs filled: each figure beside the limit or reference measured in the same run, and their
// ratio; targets are marked met or missed from the figures, never assumed. Exits with 1 when a
// target is missed or its figure is missing.
//
// report RESULT_FILE
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/scene_setup.h"
#include "support/alloc_count.h"
#include "support/documented.h"

namespace {

// Key to raw text, filled by main before the first row is printed. A later line for a key replaces
// an earlier one, so a file appended to by repeated runs reports the newest figure.
std::map<std::string, std::string> results;

// A missing key gives NaN rather than an error: it spreads through sums and ratios, prints as
// "n/a" and fails the comparison behind a target. Text that doesn't start with a number reads as
// 0.
double number(const std::string& key) {
    const auto found = results.find(key);
    return found == results.end() ? NAN : std::atof(found->second.c_str());
}

// The defaults stand for "no seed had a figure" and print as "n/a".
struct Spread {
    double mean = NAN;
    double low = NAN;
    double high = NAN;
};

// The figure over the scenes of every seed: "<family>/<phase>/seed:N.<what>".
Spread overSeeds(const std::string& family, const std::string& what) {
    std::vector<double> values;
    for (unsigned long seed : SCENE_SEEDS) {
        const double value = number(family + "/seed:" + std::to_string(seed) + "." + what);
        // A seed without a figure is left out, so the mean and range cover the seeds that were
        // found and one gap doesn't turn the whole row into "n/a".
        if (!std::isnan(value)) {
            values.push_back(value);
        }
    }
    Spread spread;
    // Must come before the division and before min_element and max_element, whose result can't be
    // dereferenced for an empty range.
    if (values.empty()) {
        return spread;
    }
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    spread.mean = sum / static_cast<double>(values.size());
    spread.low = *std::min_element(values.begin(), values.end());
    spread.high = *std::max_element(values.begin(), values.end());
    return spread;
}

// The pattern must consume exactly one double. Output beyond 63 characters is cut off, so patterns
// carry a figure and its unit, not whole sentences.
std::string format(const char* pattern, double value) {
    if (std::isnan(value)) {
        return "n/a";
    }
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Microseconds shown in the unit that reads best.
std::string duration(double us) {
    // The steps keep about three significant digits: 123456 gives "123 ms", 12345 gives "12.3 ms"
    // and 1234 gives "1.23 ms". NaN fails each comparison, falls through to the last line and
    // comes out as "n/a". Callers holding milliseconds multiply by 1000 first.
    if (us >= 100000) {
        return format("%.0f ms", us / 1000);
    }
    if (us >= 10000) {
        return format("%.1f ms", us / 1000);
    }
    if (us >= 1000) {
        return format("%.2f ms", us / 1000);
    }
    return format(us >= 100 ? "%.0f µs" : "%.1f µs", us);
}

std::string withRange(const Spread& spread) {
    return duration(spread.mean) + " (" + duration(spread.low) + " – " + duration(spread.high) +
           ")";
}

// Both arguments must be in the same unit. A zero reference gives "n/a" instead of infinity.
std::string ratio(double value, double reference) {
    if (std::isnan(value) || std::isnan(reference) || reference == 0) {
        return "n/a";
    }
    const double quotient = value / reference;
    // Two decimals would show such a quotient as 0.00 or 0.01, so it turns into a percentage: 5
    // against 1000 is 0.005 and prints as "0.5 %".
    if (quotient < 0.01) {
        return format("%.2g %%", 100 * quotient); // a tiny part of the reference
    }
    return format("%.2f×", quotient);
}

// For a part contained in the whole, such as one stage of a frame: 500 of 2000 gives "25 %".
std::string share(double part, double whole) {
    if (std::isnan(part) || std::isnan(whole) || whole == 0) {
        return "n/a";
    }
    return format("%.0f %%", 100 * part / whole);
}

// Raised by verdict while the rows are built and read by main after the last row to choose the
// exit status.
int missedTargets = 0;

// A comparison with NaN, a missing figure, is false: a missed target.
std::string verdict(bool met, const std::string& target) {
    // Because the call counts as well as formats, it must be made exactly once for each target
    // shown.
    missedTargets += met ? 0 : 1;
    return target + (met ? " met" : " **missed**");
}

// Prints one six-cell Markdown line; main also uses it for the heading and the alignment line.
// Cells are written unescaped, so a "|" inside one would split it. Rows without a target leave the
// last cell blank.
void row(const std::string& figure, const std::string& measured, const std::string& reference,
         const std::string& referenceValue, const std::string& ratioText,
         const std::string& target = "") {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(),
                reference.c_str(), referenceValue.c_str(), ratioText.c_str(), target.c_str());
}

std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            // The first processor's entry stands for the machine. Adding 2 steps over the colon
            // and the space after it.
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown CPU";
}

// Reads a name and a number from each line until MemTotal turns up. The value is in kibibytes, so
// 16777216 becomes 16.
double memoryGb() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kb = 0;
    while (meminfo >> key >> kb) {
        if (key == "MemTotal:") {
            return kb / 1024 / 1024;
        }
        // Drops the unit and the rest of the line. Otherwise "kB" would be taken as the next key,
        // the following name would fail to parse as a number, and the loop would stop early.
        meminfo.ignore(256, '\n');
    }
    return NAN;
}

// The phase is part of the result keys, while frames is only text for the label. The full step is
// set against two references: collision alone, which shows what share of the frame isn't stepping,
// and the quick stepper. Contact counts are printed for both steppers because the cost depends on
// them and the two simulations need not have equally many.
void physicsRows(const char* phase, const char* frames) {
    const std::string p = phase;
    const Spread frame = overSeeds("physics/frame/" + p, "us");
    const Spread contacts = overSeeds("physics/frame/" + p, "contacts");
    const Spread collide = overSeeds("physics/collide/" + p, "us");
    const Spread quick = overSeeds("physics/quickframe/" + p, "us");
    const Spread quickContacts = overSeeds("physics/quickframe/" + p, "contacts");
    const std::string figure = "physics frame, " + p + " (" + frames + ", " +
                               format("%.1f", contacts.mean) + " contacts): `stepScene`";
    row(figure, withRange(frame), "collision alone (`dSpaceCollide`)", withRange(collide),
        ratio(frame.mean, collide.mean));
    row(figure, withRange(frame),
        "same scene stepped with `dWorldQuickStep` (" + format("%.1f", quickContacts.mean) +
            " contacts)",
        withRange(quick), ratio(frame.mean, quick.mean));
}

// The empty frame's time is stored under the same benchmark name as the drawn one, with "empty_us"
// in place of "us", so the pair is looked up with the same phase and seeds.
void drawRows(const char* phase) {
    const std::string p = phase;
    const Spread boxes = overSeeds("draw/boxes/" + p, "us");
    const Spread empty = overSeeds("draw/boxes/" + p, "empty_us");
    row("draw the 20 boxes, " + p + ": clear, `renderGeom` every slot, `glFinish`",
        withRange(boxes), "empty frame: clear, `glFinish`", withRange(empty),
        ratio(boxes.mean, empty.mean));
}

// The whole program against the minimal window program of the same system, from program_run:
// start to banner, to the first swapped frame (within firstFrameLimit), the frame rate or one
// frame's cost, and the peak memory (within 1.1×).
struct ProgramPair {
    std::string heading; // "program" or "Windows under Wine, program"
    std::string ours;    // "program/pelmora."
    std::string limit;   // "program/minimal."
    std::string minimal; // the limit's name in the table
    // Largest allowed quotient of our first-frame time over the minimal program's; equality still
    // meets it.
    double firstFrameLimit;
    bool frameCost;     // one frame's cost rather than frames per second
    std::string memory; // what the peak memory is: "resident memory", "working set"
};

// Prints four rows, of which the first frame and the peak memory carry targets. Both prefixes must
// end in a dot, since figure names are appended directly.
void programRows(const ProgramPair& pair) {
    const std::string& ours = pair.ours;
    // The run count is our program's successful runs, while the failures are those of both
    // programs added together. If either failure count is absent, the sum is NaN and shows as
    // "n/a".
    const std::string& limit = pair.limit;
    const std::string runs = format("%.0f", number(ours + "runs")) + " runs, " +
                             format("%.0f", number(ours + "failed") + number(limit + "failed")) +
                             " failed";
    row(pair.heading + ": start to banner (median of " + runs + ")",
        duration(number(ours + "banner_ms") * 1000), pair.minimal + ": start to its banner",
        duration(number(limit + "banner_ms") * 1000),
        ratio(number(ours + "banner_ms"), number(limit + "banner_ms")));
    // The target is judged on the unrounded quotient, not on the two decimals in the table: 1.204
    // prints as "1.20×" but misses a limit of 1.2.
    const double firstFrame = number(ours + "first_frame_ms") / number(limit + "first_frame_ms");
    row(pair.heading + ": start to first swapped frame",
        duration(number(ours + "first_frame_ms") * 1000), pair.minimal,
        duration(number(limit + "first_frame_ms") * 1000),
        ratio(number(ours + "first_frame_ms"), number(limit + "first_frame_ms")),
        verdict(firstFrame <= pair.firstFrameLimit, format("≤ %.1f×", pair.firstFrameLimit)));
    // The cost of a frame is the inverse of its rate, so the ratio's operands are swapped to keep
    // "larger is slower". With 50 frames per second against 100, the rows show 20.0 ms and 10.0 ms
    // and the ratio is 100 / 50, "2.00×".
    if (pair.frameCost) {
        row(pair.heading + ": one frame, swap to swap (mean over the first 3 s)",
            duration(1e6 / number(ours + "fps")), pair.minimal,
            duration(1e6 / number(limit + "fps")),
            ratio(number(limit + "fps"), number(ours + "fps")));
    } else {
        row(pair.heading + ": frames per second (first 3 s)", format("%.0f", number(ours + "fps")),
            pair.minimal, format("%.0f", number(limit + "fps")),
            ratio(number(ours + "fps"), number(limit + "fps")));
    }
    const double memory = number(ours + "peak_rss_mb") / number(limit + "peak_rss_mb");
    row(pair.heading + ": peak " + pair.memory, format("%.1f MB", number(ours + "peak_rss_mb")),
        pair.minimal, format("%.1f MB", number(limit + "peak_rss_mb")),
        ratio(number(ours + "peak_rss_mb"), number(limit + "peak_rss_mb")),
        verdict(memory <= 1.1, "≤ 1.1×"));
}

void programRows() {
    const std::string ours = "program/pelmora.";
    programRows(ProgramPair{"program", ours, "program/minimal.", "`bench/minimal_window`", 1.2,
                            false, "resident memory"});
    // The build time is already in microseconds, but the first-frame time is in milliseconds and
    // needs the factor 1000, both for display and in the ratio.
    row("scene build in the program's start-up (`createWorld`, 20 × `spawnBox`), in-process",
        duration(number("physics/build.us")), "program: start to first swapped frame",
        duration(number(ours + "first_frame_ms") * 1000),
        ratio(number("physics/build.us"), number(ours + "first_frame_ms") * 1000));
}

// pelmora.exe against bench/minimal_window_win32.cpp, each under Wine on the same Xvfb.
void windowsProgramRows() {
    // Without this key the Windows programs were not run, and the section is left out without
    // counting missed targets. program_run writes the key even when every timed run failed, so a
    // failing program still gets its rows and misses its targets.
    if (std::isnan(number("program/pelmora_windows.runs"))) {
        return;
    }
    programRows(ProgramPair{"Windows under Wine, `pelmora.exe`", "program/pelmora_windows.",
                            "program/minimal_windows.", "minimal Win32 window (`.exe`)", 1.1, true,
                            "working set"});
}

// The calls of one frame, as the box renderer and the frame loop are documented to make them
// (support/documented.h, which the tests check too).
void glCallRows() {
    // The probe's counts come from the warm-up turn of program_run, one result key for each entry
    // point.
    const std::string prefix = "program/pelmora.gl.";
    const std::map<std::string, int> expected = glCallsInAFrame();
    double measured = 0;
    double wanted = 0;
    double beyond = 0;
    std::string differences;
    for (const auto& [key, value] : results) {
        if (key.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string name = key.substr(prefix.size());
        const double calls = std::atof(value.c_str());
        const auto found = expected.find(name);
        // An entry point outside the expected list has a wanted count of 0. Its calls then enter
        // both the total and beyond, and are listed as a difference, so one such call misses both
        // targets below. A reported count of 0 for it is no difference.
        const double want = found == expected.end() ? 0 : found->second;
        measured += calls;
        wanted += want;
        beyond += found == expected.end() ? calls : 0;
        if (calls != want) {
            differences += (differences.empty() ? "" : ", ") + name + " " + format("%.0f", calls) +
                           " for " + format("%.0f", want);
        }
    }
    // Requiring measured > 0 keeps a run without probe counts from passing merely because no
    // differences were found.
    row("OpenGL calls in one frame of the running program (frame 100, " +
            std::string(differences.empty() ? "each entry point as expected" : differences) + ")",
        format("%.0f", measured),
        "the box renderer's " + std::to_string(GL_CALLS_A_BOX) + " per box × " +
            std::to_string(SCENE_BOXES) + ", clear colour, clear",
        format("%.0f", wanted), ratio(measured, wanted),
        verdict(measured > 0 && differences.empty(), "the same calls"));
    row("  other watched calls in that frame (state, matrix loads, lights, finish, flush)",
        format("%.0f", beyond), "limit", "0", "", verdict(measured > 0 && beyond == 0, "0"));
}

std::string allocations(const std::string& prefix) {
    const double count = number(prefix + ".count");
    const double bytes = number(prefix + ".bytes");
    if (std::isnan(count)) {
        return "n/a";
    }
    // Counts may be means over frames, so a fraction keeps one decimal: 2.5 stays "2.5" while 117
    // prints without a point. The size is added only for a count above 0: 117 with 8602 bytes
    // gives "117 (8.4 KiB)".
    std::string text = format(count == std::floor(count) ? "%.0f" : "%.1f", count);
    if (count > 0 && !std::isnan(bytes)) {
        text += bytes >= 1024 ? format(" (%.1f KiB)", bytes / 1024) : format(" (%.0f B)", bytes);
    }
    return text;
}

// "ODE 117 (8.4 KiB), Xlib/xcb 3 (72 B)": every owner that allocated in the call.
std::string owners(const std::string& base) {
    constexpr std::pair<const char*, const char*> names[] = {
        {"ours", "our code"}, {"ode", "ODE"},      {"gl", "Mesa"},
        {"sdl", "SDL"},       {"x11", "Xlib/xcb"}, {"other", "other"}};
    std::string text;
    for (const auto& [key, name] : names) {
        // False for NaN too, so an owner with no recorded count is skipped like one with zero.
        // "none" therefore covers both cases.
        if (number(base + "/" + key + ".count") > 0) {
            text += (text.empty() ? "" : ", ") + std::string(name) + " " +
                    allocations(base + "/" + key);
        }
    }
    return text.empty() ? "none" : text;
}

void allocationRows() {
    // The running program's frames 1000 to 1099 (the probe, in program_run's counting run), per
    // frame; then each call of a settled frame alone (alloc_bench).
    const std::string program = "program/pelmora.allocs.";
    // The owners' figures are totals over the counted frames, so each is divided by this before it
    // is shown. If it is missing, the quotients become NaN and the target for our own code is
    // missed.
    const double frames = number(program + "frames");
    double all = 0;
    // One missing owner makes the sum NaN, so the whole-frame row shows "n/a" rather than too low
    // a total.
    for (const char* owner : allocs::OWNER_NAMES) {
        all += number(program + owner + ".count");
    }
    const double ours = number(program + "ours.count") / frames;
    // The test uses the exact quotient: a single allocation in 100 frames is 0.01, which prints as
    // "0" but misses the target.
    row("heap allocations per settled frame of the running program (frames 1000–1099), our own "
        "code",
        format("%.0f", ours), "limit", "0", "", verdict(ours == 0, "0"));
    // First the key part under "allocs/", then the label. "step" is the world step alone; the
    // similar "steps" used further down holds the figure for the calls together.
    constexpr std::pair<const char*, const char*> calls[] = {
        {"collide", "`dSpaceCollide`"},  {"step", "`dWorldStep`"},
        {"empty", "`dJointGroupEmpty`"}, {"draw", "`renderGeom` × 20 boxes"},
        {"poll", "message poll"},        {"clear", "clear"},
        {"swap", "buffer swap"},         {"sleep", "sleep"}};
    const std::string contacts = format("%.1f", number("allocs/contacts"));
    for (const auto& [call, name] : calls) {
        const std::string base = std::string("allocs/") + call;
        row(std::string("  inside ") + name, allocations(base + "/all"), "by", owners(base), "",
            "");
    }
    row("  the whole frame of the running program (poll, clear, `runFrame`, swap, sleep)",
        format("%.1f", all / frames),
        "sum of the calls above, each alone in a settled frame (" + contacts + " contacts)",
        allocations("allocs/steps/all"), ratio(all / frames, number("allocs/steps/all.count")));
    row("  on other threads (llvmpipe's workers), per frame of the running program",
        format("%.1f", number(program + "other_threads.count") / frames), "", "", "");
}

// Splits a traced frame into stages, each shown as a share of the whole. The empty time counts as
// physics and the clear time as drawing. If one part of a stage is missing, that stage reads "n/a"
// instead of a smaller share.
void traceRows(const char* phase, const char* frames) {
    const std::string p = std::string("trace/") + phase + ".";
    const double whole = number(p + "frame_us");
    const double physics =
        number(p + "collide_us") + number(p + "step_us") + number(p + "empty_us");
    const double draw = number(p + "clear_us") + number(p + "draw_us");
    const std::string head = std::string("one frame, ") + phase + " (trace " + frames + ", " +
                             format("%.0f", number(p + "contacts")) + " contacts): ";
    const std::string wholeText = "whole frame";
    const std::string wholeValue = duration(whole);
    row(head + "physics (collide " + duration(number(p + "collide_us")) + ", step " +
            duration(number(p + "step_us")) + ", empty)",
        duration(physics), wholeText, wholeValue, share(physics, whole));
    row(head + "clear, draw, `glFinish`", duration(draw), wholeText, wholeValue,
        share(draw, whole));
    row(head + "buffer swap", duration(number(p + "swap_us")), wholeText, wholeValue,
        share(number(p + "swap_us"), whole));
    row(head + "sleep (1 ms asked) and message poll",
        duration(number(p + "sleep_us") + number(p + "poll_us")), wholeText, wholeValue,
        share(number(p + "sleep_us") + number(p + "poll_us"), whole));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESULT_FILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1]);
    std::string line;
    while (std::getline(file, line)) {
        // Splits at the first space only, since text values such as the renderer's name may
        // contain spaces themselves. Lines without a space are ignored.
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            results[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    if (results.empty()) {
        std::fprintf(stderr, "%s: no results\n", argv[1]);
        return 1;
    }

    std::printf("Machine: %s, %ld cores, %.0f GB; OpenGL: %s, %s; Xvfb, 640 × 480 window. "
                "Physics and drawing: mean over seeds 1, 2, 3 (lowest – highest seed).\n\n",
                cpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), memoryGb(),
                results["gl.renderer"].c_str(), results["gl.version"].c_str());
    // The heading and the alignment line must come first and in this order for Markdown to see a
    // table; "---:" aligns the number columns to the right.
    row("Figure", "Measured", "Against (same run)", "Its value", "Ratio", "Target");
    row("---", "---:", "---", "---:", "---:", "---");
    physicsRows("falling", "frames 0–59");
    physicsRows("settled", "frames 1000+");
    drawRows("falling");
    drawRows("settled");
    {
        const Spread single = overSeeds("draw1thread/boxes/settled", "us");
        const Spread threads = overSeeds("draw/boxes/settled", "us");
        // A ratio above 1 means that the default threads draw faster than one thread.
        row("draw the 20 boxes, settled, llvmpipe on one thread (`LP_NUM_THREADS=1`)",
            withRange(single), "the same with llvmpipe's default threads", withRange(threads),
            ratio(single.mean, threads.mean));
    }
    {
        const Spread swap = overSeeds("draw/boxes/settled", "swap_us");
        const Spread boxes = overSeeds("draw/boxes/settled", "us");
        row("buffer swap of a drawn frame (`SDL_GL_SwapWindow`)", withRange(swap),
            "drawing the settled boxes", withRange(boxes), ratio(swap.mean, boxes.mean));
    }
    programRows();
    windowsProgramRows();
    glCallRows();
    allocationRows();
    traceRows("falling", "frames 0–59");
    traceRows("settled", "frames 1000–2999");
    // Checked only after the last row, so a missed target still leaves a complete table. The
    // summary goes to standard error and stays out of the Markdown.
    if (missedTargets > 0) {
        std::fprintf(stderr, "report: %d target%s missed\n", missedTargets,
                     missedTargets == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
