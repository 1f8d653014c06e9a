#pragma once

#include <algorithm>
#include <ctime>

// `seconds` as the kernel's sleeps take it; nothing below zero.
inline timespec timespecOf(double seconds)
{
    seconds = std::max(seconds, 0.0);
    timespec ts{};
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = std::min(long((seconds - double(ts.tv_sec)) * 1e9), 999'999'999L);
    return ts;
}
