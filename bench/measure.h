// What every benchmark process reports: wall-clock time and the memory the kernel counted,
// printed as one line of JSON for the runner to collect.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB ("VmHWM" is the peak resident set, "VmRSS" the current).
inline long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// Processor time of the whole process so far, user and system, in milliseconds.
inline double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// {"ms": 12.3, "hwm_kb": 4567, ...extra}; `extra` is further JSON members, starting with ",".
inline void Report(double ms, const std::string& extra = {}) {
    std::printf("{\"ms\": %.3f, \"hwm_kb\": %ld%s}\n", ms, StatusKb("VmHWM"), extra.c_str());
    std::fflush(stdout);
}

}  // namespace bench
