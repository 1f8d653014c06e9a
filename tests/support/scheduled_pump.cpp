/*
 * Holds actions with virtual instants and, on each turn after Qt's pending events, runs and drops
 * those the clock has reached.
 */
#include "tests/support/scheduled_pump.h"

#include "link/virtual_clock.h"

#include <QCoreApplication>

void ScheduledPump::at(double elapsed, std::function<void()> action)
{
    m_scheduled.append({elapsed, std::move(action)});
}

void ScheduledPump::processEvents()
{
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < m_scheduled.size();) {
        if (m_scheduled[i].at <= m_clock.elapsed()) {
            // Taken out before running, so an action runs once and may schedule more; i stays put
            // because the next entry slid into place.
            const std::function<void()> action = m_scheduled.takeAt(i).action;
            action();
        } else {
            ++i;
        }
    }
}
