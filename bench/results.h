// Figures handed from the benchmark programs to the table: one "key value" line each, appended
// to the file named on the command line, so that every program of a run adds to one file.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

class ResultFile {
  public:
    explicit ResultFile(const char* path);
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    void put(const std::string& key, double value);
    void put(const std::string& key, const std::string& text);

  private:
    std::FILE* file_;
};

// The console table as usual, and for every run its real time per iteration in microseconds
// ("<name>.us") and each of its counters ("<name>.<counter>") into the file. With repetitions,
// only the median is recorded.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    explicit RecordingReporter(ResultFile& results) : results_(results) {}
    void ReportRuns(const std::vector<Run>& runs) override;

  private:
    ResultFile& results_;
};

// The middle value, or the mean of the two middle ones.
double median(std::vector<double> values);

// Runs the registered benchmarks with the reporter above; argv may hold benchmark flags and, last,
// the result file. Returns the process exit code.
int runBenchmarks(int argc, char** argv);
