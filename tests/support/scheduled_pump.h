#pragma once

#include "link/event_pump.h"

#include <QList>
#include <functional>

class VirtualClock;

// Turns the Qt event loop and, once the virtual clock has reached a chosen instant, acts as the
// operator would at that moment (a click, a close), from inside the exchange that is waiting.
class ScheduledPump final : public EventPump
{
public:
    explicit ScheduledPump(const VirtualClock &clock)
        : m_clock(clock)
    {}

    // Runs `action` at the first turn at or after `elapsed` virtual seconds.
    void at(double elapsed, std::function<void()> action);
    void processEvents() override;

private:
    struct Scheduled
    {
        double at;
        std::function<void()> action;
    };

    const VirtualClock &m_clock;
    QList<Scheduled> m_scheduled;
};
