#pragma once

#include "link/clock.h"

namespace cli {

// Seconds since it was made, on a clock that wraps at midnight.
class Stopwatch
{
public:
    explicit Stopwatch(Clock &clock)
        : m_clock(clock)
        , m_start(clock.secondsSinceMidnight())
    {}

    double elapsed() const
    {
        const double seconds = m_clock.secondsSinceMidnight() - m_start;
        return seconds < 0 ? seconds + Clock::kSecondsPerDay : seconds;
    }

private:
    Clock &m_clock;
    double m_start;
};

} // namespace cli
