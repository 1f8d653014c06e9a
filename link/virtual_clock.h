#pragma once

#include "clock.h"

#include <cmath>

// A clock that moves only when somebody naps on it or advances it: exchanges run in
// milliseconds of real time while every pause and deadline still counts in full.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(double startSecondsSinceMidnight = 10 * 3600.0)
        : m_start(startSecondsSinceMidnight)
    {}

    double secondsSinceMidnight() override
    {
        return std::fmod(m_start + m_elapsed, kSecondsPerDay);
    }
    void nap(double seconds) override { m_elapsed += seconds; }

    // Seconds since the clock was made, not wrapped.
    double elapsed() const { return m_elapsed; }
    void advance(double seconds) { m_elapsed += seconds; }

private:
    double m_start;
    double m_elapsed = 0;
};
