#pragma once
// Whole processes timed from outside: fork and exec, then wait4's resource
// usage (user and system CPU, peak resident set) and the wall time between.

#include <string>
#include <vector>

namespace bench {

struct ProcessFigures {
    bool ok = false;  // started, and ended with the exit status expected
    int exitStatus = -1;
    double wallMs = 0;
    double cpuMs = 0;  // user + system
    long peakRssKiB = 0;
};

// Runs `argv` with `environment` (NAME=value entries) as the whole
// environment, standard output and error to /dev/null.
ProcessFigures RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          int expectedStatus);

// The median of each figure over `runs` runs (each figure on its own).
ProcessFigures MedianOfRuns(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                            int expectedStatus, int runs);

}  // namespace bench
