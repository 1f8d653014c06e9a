/*
 * Keeps scripted bytes as time-sorted arrivals; the buffer count and input take the prefix the
 * clock has reached, capped at kReceiveBufferSize, and settings, opens, closes, writes and reads
 * all go to the log.
 */
#include "tests/support/scripted_port.h"

#include <algorithm>

void ScriptedPort::arriveAt(double at, const QByteArray &bytes)
{
    for (char byte : bytes)
        m_pending.append({at, byte});
    // Stable, so bytes of one instant keep their order: arriveAt(1, "ab") then arriveAt(0.5, "c")
    // queues c, a, b.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const Arrival &a, const Arrival &b) { return a.at < b.at; });
}

void ScriptedPort::setSettings(const QString &settings)
{
    m_settings = settings;
    m_log.append({Event::Settings, m_clock.elapsed(), {}, settings});
}

void ScriptedPort::setPortOpen(bool open)
{
    // Thrown before any state changes, on every open while failOpen holds a value; the port stays
    // closed and nothing is logged.
    if (open && failOpen)
        throw *failOpen;
    m_open = open;
    m_log.append({open ? Event::Open : Event::Close, m_clock.elapsed(), {}, m_settings});
}

void ScriptedPort::setOutput(const QByteArray &bytes)
{
    requireOpen();
    m_log.append({Event::Output, m_clock.elapsed(), bytes, m_settings});
    if (onOutput)
        onOutput(bytes);
}

qsizetype ScriptedPort::arrivedCount() const
{
    const double now = m_clock.elapsed();
    qsizetype n = 0;
    while (n < m_pending.size() && m_pending[n].at <= now)
        ++n;
    return n;
}

int ScriptedPort::inBufferCount()
{
    return int(std::min<qsizetype>(arrivedCount(), kReceiveBufferSize));
}

QByteArray ScriptedPort::input()
{
    const qsizetype n = std::min<qsizetype>(arrivedCount(), kReceiveBufferSize);
    QByteArray taken;
    for (qsizetype i = 0; i < n; ++i)
        taken.append(m_pending[i].byte);
    // Bytes beyond the cap stay queued for the next read; an empty read is still logged.
    m_pending.remove(0, n);
    m_log.append({Event::Input, m_clock.elapsed(), taken, m_settings});
    return taken;
}
