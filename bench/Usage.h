// CPU time and peak memory of the calling process, as the benchmark workers report them to the driver.
#pragma once

#include <sys/resource.h>

#include <cstdio>

namespace minaura::bench {

// User plus system CPU seconds since the process started, and its peak resident size in KiB.
// The only platform-specific call of the benchmarks; Linux reports ru_maxrss in KiB.
struct Usage {
    double cpu = 0.0;
    long peakKiB = 0;

    static Usage Now()
    {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        return {seconds(r.ru_utime) + seconds(r.ru_stime), r.ru_maxrss};
    }
};

// The one line a worker prints on standard output: the CPU seconds of the measured work and the
// process's peak memory. The driver reads nothing else from it.
inline int Report(double cpu, const Usage& end)
{
    std::printf("cpu %.9f peak %ld\n", cpu, end.peakKiB);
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
