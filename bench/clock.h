// The monotonic clock the process measurements read, in nanoseconds.
#pragma once

#include <time.h>

inline long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
