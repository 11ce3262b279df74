/*
 * Collects benchmark figures as "key value" lines in a file that is opened for appending, so
 * several programs can add to it in turn. runBenchmarks opens the file and hands it to a reporter,
 * which prints to the console as usual and also stores each accepted result in microseconds. Keys
 * must not contain spaces, because the report splits at the first one.
 */
#include "bench/results.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

ResultFile::ResultFile(const char* path) : file_(std::fopen(path, "a")) {
    if (!file_) {
        std::perror(path);
        std::exit(2);
    }
}

ResultFile::~ResultFile() {
    std::fclose(file_);
}

// Keeps six significant digits. Flushing each line preserves earlier figures if the program later
// dies.
void ResultFile::put(const std::string& key, double value) {
    std::fprintf(file_, "%s %.6g\n", key.c_str(), value);
    std::fflush(file_);
}

void ResultFile::put(const std::string& key, const std::string& text) {
    std::fprintf(file_, "%s %s\n", key.c_str(), text.c_str());
    std::fflush(file_);
}

// Needs at least one value. An even count averages the middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {
double toMicroseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return value / 1e3;
    case benchmark::kMicrosecond:
        return value;
    case benchmark::kMillisecond:
        return value * 1e3;
    case benchmark::kSecond:
        return value * 1e6;
    }
    return NAN;
}
} // namespace

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        const bool repeated = run.repetitions > 1;
        // With repetitions, only the library's median is stored; single repetitions and other
        // aggregates would overwrite the same key.
        if (repeated && (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")) {
            continue;
        }
        const std::string name = run.run_name.function_name; // without "/manual_time"
        results_.put(name + ".us", toMicroseconds(run.GetAdjustedRealTime(), run.time_unit));
        for (const auto& [counter, value] : run.counters) {
            results_.put(name + "." + counter, value.value);
        }
    }
}

int runBenchmarks(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [benchmark flags] RESULT_FILE\n", argv[0]);
        return 2;
    }
    ResultFile results(argv[argc - 1]);
    // Hides the trailing file name from the library, which would otherwise reject it as an
    // unrecognized argument.
    int benchArgc = argc - 1;
    benchmark::Initialize(&benchArgc, argv);
    if (benchmark::ReportUnrecognizedArguments(benchArgc, argv)) {
        return 2;
    }
    RecordingReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
