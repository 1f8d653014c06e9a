#pragma once

#include <sys/resource.h>

// Processor time used so far, user and system, in seconds: by this process, or with
// RUSAGE_CHILDREN by the children it has waited for.
inline double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) {
        return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
