/*
 * Forwards each call to the inner port and logs it afterwards, so a call that throws is not logged
 * and each entry carries the settings in force after it.
 */
#include "tests/support/recording_port.h"

void RecordingPort::record(PortEvent::Kind kind, const QByteArray &bytes)
{
    m_log.append({kind, m_clock.elapsed(), bytes, m_inner.settings()});
}

void RecordingPort::setSettings(const QString &settings)
{
    m_inner.setSettings(settings);
    record(PortEvent::Settings);
}

void RecordingPort::setPortOpen(bool open)
{
    // Read before forwarding, so only a real change logs: closing a closed port adds nothing.
    const bool wasOpen = m_inner.portOpen();
    m_inner.setPortOpen(open);
    if (wasOpen != open)
        record(open ? PortEvent::Open : PortEvent::Close);
}

void RecordingPort::setOutput(const QByteArray &bytes)
{
    m_inner.setOutput(bytes);
    record(PortEvent::Output, bytes);
}

QByteArray RecordingPort::input()
{
    const QByteArray taken = m_inner.input();
    record(PortEvent::Input, taken);
    return taken;
}
