#include "link/clock.h"

#include "link/duration.h"
#include "link/event_pump.h"
#include "link/serial_port.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double localSecondsSinceMidnight()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + double(ts.tv_nsec) * 1e-9;
}

// The time of day is read once; from then on the monotonic clock advances it, so that a wall
// clock set back or forward (NTP, the operator) cannot stretch or cut a pause.
struct DayAnchor
{
    double dayAtAnchor = localSecondsSinceMidnight();
    double monotonicAtAnchor = monotonicSeconds();
};

const DayAnchor &anchor()
{
    static const DayAnchor a;
    return a;
}

} // namespace

double SystemClock::secondsSinceMidnight()
{
    const DayAnchor &a = anchor();
    return std::fmod(a.dayAtAnchor + (monotonicSeconds() - a.monotonicAtAnchor), kSecondsPerDay);
}

void SystemClock::sleep(double seconds)
{
    if (seconds <= 0)
        return;
    timespec ts = timespecOf(seconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

void SystemClock::sleepUntilInput(SerialPort &port, EventPump &pump, double seconds)
{
    pump.waitFor(port.readableDescriptor(), false, seconds);
}
