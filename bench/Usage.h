// CPU time and peak memory of the calling process, as the benchmark workers report them to the driver.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace minaura::bench {

// User plus system CPU seconds since the process started, its peak resident size in KiB, and
// seconds on a steady clock (for the waits a save spends on the disk, which cost no CPU).
// The only platform-specific calls of the benchmarks. The peak is the process's own high-water
// mark (VmHWM): Linux carries ru_maxrss over from the process that started it, so every worker
// would begin at the driver's peak, which holds the 4M samples' text when it wrote the files.
struct Usage {
    double cpu = 0.0;
    long peakKiB = 0;
    double wall = 0.0;

    static Usage Now()
    {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        return {seconds(r.ru_utime) + seconds(r.ru_stime), OwnPeakKiB(r.ru_maxrss),
                double(now.tv_sec) + double(now.tv_nsec) * 1e-9};
    }

    // VmHWM from /proc/self/status; `otherwise` where there is none.
    static long OwnPeakKiB(long otherwise)
    {
        std::FILE* status = std::fopen("/proc/self/status", "r");
        if (!status)
            return otherwise;
        long peak = otherwise;
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
                break;
        std::fclose(status);
        return peak;
    }
};

// The one line a worker prints on standard output: the CPU seconds of the measured work, the
// process's peak memory and the measured work's wall seconds (or, for the frame loop's freezes,
// the longest frame's). The driver reads nothing else from it.
inline int Report(double cpu, const Usage& end, double wall = 0.0)
{
    std::printf("cpu %.9f peak %ld wall %.9f\n", cpu, end.peakKiB, wall);
    std::fflush(stdout);
    return 0;
}

inline int Fail(const char* what)
{
    std::printf("error %s\n", what);
    std::fflush(stdout);
    return 1;
}

} // namespace minaura::bench
