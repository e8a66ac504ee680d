/*
 * Forks, silences the child's standard streams and execs the given argv and environment. wait4
 * then supplies CPU and peak resident set, and a steady clock gives wall time. MedianOfRuns
 * repeats RunProcess, returns the first failing run as is, and otherwise takes each figure's
 * median separately.
 */
#include "bench/Processes.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// Pointers into the strings' own buffers plus the null end execve needs; the strings must outlive
// the pointers and not change size.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Takes a copy, so reordering leaves the caller's vector as it was. With 4 values it picks index
// 2, the larger middle one.
template <typename T>
T Median(std::vector<T> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

ProcessFigures RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          int expectedStatus) {
    ProcessFigures figures;
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    const std::vector<char*> argPointers = Pointers(args);
    const std::vector<char*> envPointers = Pointers(env);

    // Started before fork, so wall time includes fork and exec.
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return figures;
    if (child == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // execve does no PATH search, so argv[0] must be a path; a failed exec exits 127.
        execve(argPointers[0], argPointers.data(), envPointers.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return figures;
    figures.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    figures.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    // Linux reports ru_maxrss in KiB.
    figures.peakRssKiB = usage.ru_maxrss;
    // A run ended by a signal gets -1.
    figures.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    figures.ok = figures.exitStatus == expectedStatus;
    return figures;
}

ProcessFigures MedianOfRuns(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                            int expectedStatus, int runs) {
    std::vector<double> wall, cpu;
    std::vector<long> rss;
    ProcessFigures median;
    median.ok = true;
    for (int i = 0; i < runs; ++i) {
        const ProcessFigures one = RunProcess(argv, environment, expectedStatus);
        if (!one.ok) return one;
        wall.push_back(one.wallMs);
        cpu.push_back(one.cpuMs);
        rss.push_back(one.peakRssKiB);
        // The exit status reported is that of the last run.
        median.exitStatus = one.exitStatus;
    }
    median.wallMs = Median(wall);
    median.cpuMs = Median(cpu);
    median.peakRssKiB = Median(rss);
    return median;
}

}  // namespace bench
