#pragma once

// Time as the device link measures it: seconds since midnight, wrapping at 86400.
// The waits never spin on it: between readings they nap for at most kMaxNap, which keeps a
// waiting process near idle while every pause still ends within a millisecond of its time.
class Clock
{
public:
    static constexpr double kSecondsPerDay = 86400.0;
    static constexpr double kMaxNap = 0.001;

    virtual ~Clock() = default;

    // Seconds since midnight, 0 <= value < 86400.
    virtual double secondsSinceMidnight() = 0;
    // Give the processor away for about this long (callers pass at most kMaxNap).
    virtual void nap(double seconds) = 0;
};

// The wall clock of the machine.
class SystemClock final : public Clock
{
public:
    double secondsSinceMidnight() override;
    void nap(double seconds) override;
};
