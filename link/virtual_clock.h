#pragma once

#include "link/clock.h"

#include <cmath>

// A clock that moves only when somebody sleeps on it or advances it: exchanges run in
// milliseconds of real time while every pause and deadline still counts in full.
class VirtualClock final : public Clock
{
public:
    // Virtual ports cannot wake a sleeper, so a wait for input moves time one tick at a time and
    // the waiting loop looks at the port after each: the step at which a virtual byte is seen.
    static constexpr double kTick = 0.001;

    explicit VirtualClock(double startSecondsSinceMidnight = 10 * 3600.0)
        : m_start(startSecondsSinceMidnight)
    {}

    double secondsSinceMidnight() override
    {
        return std::fmod(m_start + m_elapsed, kSecondsPerDay);
    }
    void sleep(double seconds) override
    {
        if (seconds > 0)
            m_elapsed += seconds;
    }
    void sleepUntilInput(SerialPort &, EventPump &, double) override { m_elapsed += kTick; }

    // Seconds since the clock was made, not wrapped.
    double elapsed() const { return m_elapsed; }
    void advance(double seconds) { m_elapsed += seconds; }

private:
    double m_start;
    double m_elapsed = 0;
};
