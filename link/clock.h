#pragma once

class EventPump;
class SerialPort;

// Time as the device link measures it: seconds since midnight, wrapping at 86400, and the two
// ways the link lets it pass. The waits never spin on it: they sleep until there is a reason to
// look again, so that a waiting thread costs next to nothing.
class Clock
{
public:
    static constexpr double kSecondsPerDay = 86400.0;

    virtual ~Clock() = default;

    // Seconds since midnight, 0 <= value < 86400.
    virtual double secondsSinceMidnight() = 0;
    // Holds the thread for about `seconds`: nothing is dispatched and nothing cuts it short.
    virtual void sleep(double seconds) = 0;
    // Sleeps until bytes may have come to `port`, `pump` has an event for this thread, or about
    // `seconds` have passed. It may return sooner: the caller looks again and decides.
    virtual void sleepUntilInput(SerialPort &port, EventPump &pump, double seconds) = 0;
};

// The wall clock of the machine; its sleeps are the kernel's.
class SystemClock final : public Clock
{
public:
    double secondsSinceMidnight() override;
    void sleep(double seconds) override;
    void sleepUntilInput(SerialPort &port, EventPump &pump, double seconds) override;
};
