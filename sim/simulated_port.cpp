/*
 * Plays host and device against each other in a clock's virtual time. setOutput only queues host
 * bytes with their arrival times. Each public call first runs catchUp, which takes queued bytes
 * from both sides in time order and hands host bytes to the device. It queues the device's answers
 * through schedule, fills idle time with streamed bytes through runStream, and delivers device
 * bytes to the receive buffer through arrive. m_hostBusyUntil and m_deviceBusyUntil keep each
 * side's bytes back to back.
 */
#include "sim/simulated_port.h"

#include "link/link_error.h"
#include "link/virtual_clock.h"

#include <algorithm>

namespace sim {

SimulatedPort::SimulatedPort(VirtualClock &clock, Device &device)
    : m_clock(clock)
    , m_device(device)
{}

const QList<TranscriptEntry> &SimulatedPort::transcript()
{
    catchUp();
    return m_transcript;
}

void SimulatedPort::setSettings(const QString &settings)
{
    // Checked now but applied only at the next open, which parses it again.
    if (!Line::fromText(settings))
        throw LinkError::invalidSettings(settings);
    m_settings = settings;
}

void SimulatedPort::setPortOpen(bool open)
{
    catchUp();
    if (open == m_open)
        return;
    if (open && m_hungUp)
        throw LinkError(LinkError::kNoSuchDevice,
                        QStringLiteral("A porta serial simulada não existe mais."));
    if (open)
        m_line = *Line::fromText(m_settings);
    // Opening or closing drops whatever was still unread.
    m_buffer.clear();
    m_open = open;
}

void SimulatedPort::setOutput(const QByteArray &bytes)
{
    catchUp();
    requireLine();
    // A byte cannot start before the previous one ends: at 9600,n,8,1 a byte is 10 bits, about
    // 1.04 ms, so three bytes sent at 0 arrive near 1.04, 2.08 and 3.13 ms, and a write at 1 ms
    // queues behind them.
    double at = std::max(m_clock.elapsed(), m_hostBusyUntil);
    for (char byte : bytes) {
        at += m_line.byteSeconds();
        m_toDevice.append({at, quint8(byte), m_line});
    }
    m_hostBusyUntil = at;
}

int SimulatedPort::inBufferCount()
{
    catchUp();
    requireLine();
    return int(m_buffer.size());
}

QByteArray SimulatedPort::input()
{
    catchUp();
    requireLine();
    return std::exchange(m_buffer, {});
}

void SimulatedPort::requireLine() const
{
    requireOpen();
    if (m_hungUp)
        throw LinkError(LinkError::kDeviceDisconnected,
                        QStringLiteral("O dispositivo simulado desligou a linha."));
}

// Bytes each way are taken in the order they are whole, so that the transcript is in time order
// and the device hears a host byte only after everything it sent before then.
void SimulatedPort::catchUp()
{
    const double now = m_clock.elapsed();
    for (;;) {
        const bool fromHost = !m_hungUp && !m_toDevice.isEmpty() && m_toDevice.first().at <= now;
        const bool fromDevice = !m_toHost.isEmpty() && m_toHost.first().at <= now;
        // On equal times the device byte goes first.
        if (fromDevice && (!fromHost || m_toHost.first().at <= m_toDevice.first().at)) {
            arrive(m_toHost.takeFirst());
            continue;
        }
        if (!fromHost)
            break;
        const OnWire sent = m_toDevice.takeFirst();
        runStream(sent.at);
        m_transcript.append({sent.at, TranscriptEntry::Host, sent.byte, sent.line.text()});
        // The last argument is true only when the host's settings for this byte match the device's
        // own line.
        const Answer answer = m_device.receive(sent.byte, sent.at, sent.line == m_device.line());
        if (m_device.hungUp()) {
            m_hungUp = true;
            m_hungUpAt = sent.at;
            m_toDevice.clear();
            // Device bytes later than the hang-up never arrive.
            m_toHost.removeIf([this](const OnWire &w) { return w.at > m_hungUpAt; });
        }
        schedule(answer, sent.at);
    }
    runStream(m_hungUp ? std::min(now, m_hungUpAt) : now);
}

void SimulatedPort::schedule(const Answer &answer, double readyAt)
{
    // The answer starts when the host byte is whole, or after the device's previous output if that
    // ends later.
    double at = std::max(readyAt, m_deviceBusyUntil);
    for (const Answer::Piece &piece : answer.pieces) {
        at += piece.pauseBefore;
        for (char byte : piece.bytes) {
            at += answer.line.byteSeconds();
            m_toHost.append({at, quint8(byte), answer.line});
        }
    }
    m_deviceBusyUntil = at;
}

// The device streams from the end of its last answer without a gap; while the port is closed
// the stream goes nowhere, so it is not worked out byte by byte.
void SimulatedPort::runStream(double until)
{
    if (!m_device.streaming() || !m_toHost.isEmpty())
        return;
    if (!m_open) {
        m_deviceBusyUntil = std::max(m_deviceBusyUntil, until);
        return;
    }
    const Line line = m_device.line();
    // At about 1.04 ms per byte, 10 ms past the last output makes 9 bytes due; the partial one
    // waits.
    const int due = int((until - m_deviceBusyUntil) / line.byteSeconds());
    if (due <= 0)
        return;
    for (char byte : m_device.stream(due)) {
        m_deviceBusyUntil += line.byteSeconds();
        arrive({m_deviceBusyUntil, quint8(byte), line});
    }
}

void SimulatedPort::arrive(const OnWire &sent)
{
    if (!m_open)
        return;
    m_transcript.append({sent.at, TranscriptEntry::Device, sent.byte, sent.line.text()});
    // A full buffer drops the byte, but the transcript still records it.
    if (m_buffer.size() < kReceiveBufferSize)
        m_buffer.append(char(sent.byte));
}

} // namespace sim
