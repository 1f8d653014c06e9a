/*
 * Answers questions on the logged events by scanning them in order: the bytes of each write, or
 * how many events of one kind there were.
 */
#include "tests/support/port_log.h"

#include <algorithm>

QList<QByteArray> PortLog::outputs() const
{
    QList<QByteArray> written;
    for (const PortEvent &event : m_events)
        if (event.kind == PortEvent::Output)
            written.append(event.bytes);
    return written;
}

int PortLog::count(PortEvent::Kind kind) const
{
    return int(std::count_if(m_events.begin(), m_events.end(),
                             [kind](const PortEvent &e) { return e.kind == kind; }));
}
