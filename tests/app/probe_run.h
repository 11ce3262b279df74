// The real program run with the preloaded probe (support/program_probe.cpp), on the X display that
// scripts/test starts, until the probe has it close its window; and what the probe reported.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct ProbeReport {
    int status = -1;                                      // as waitpid gives it
    std::vector<std::pair<std::string, long long>> lines; // in the order the probe wrote them
    std::map<std::string, long long> values;              // the latest value of each key
    std::string errors;                                   // what it wrote to standard error

    // The probe's figure, or -1 where it reported none.
    long long get(const std::string& key) const;
};

// Runs program with the probe preloaded and settings ("PELMORA_PROBE_...=value") added to the
// environment, standard output to /dev/null, standard error kept; fails the test if it cannot start it or if it runs
// for longer than a generous limit.
ProbeReport runUnderProbe(const std::string& program, const std::vector<std::string>& settings);
