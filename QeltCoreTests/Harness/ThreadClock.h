#pragma once
// The CPU time of the calling thread, in milliseconds: what benchmarks measure a ratio in,
// so that other work on the machine does not count.

#include <time.h>

namespace qelt::test {

inline double threadCPUms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace qelt::test
