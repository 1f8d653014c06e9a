/*
 * Connects a Device to a transport on a time scale taken from m_started. take passes each host
 * byte to the device with the instant it became whole. queue then schedules each answer as Pending
 * entries placed after whatever the device is still sending. writeDue sends those bytes as they
 * become whole in real time, and re-arms m_pendingTimer for the next one. m_streamTimer feeds the
 * endless stream. stop discards all queued output, and m_stops lets a caller notice a stop made
 * inside the sink. Every byte can also be written to a JSON-lines transcript and a stderr log.
 */
#include "sim/device_end.h"

#include <QFileDevice>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

// The stream is fed every 10 ms, at most 4096 bytes a tick.
constexpr int kStreamTickMs = 10;
constexpr qint64 kMaxStreamChunk = 4096;
// Timers fire on whole milliseconds; a byte this close to whole counts as whole.
constexpr double kSlack = 1e-6;

QString hex(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

DeviceEnd::DeviceEnd(Device &device, Sink sink, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_sink(std::move(sink))
{
    m_started.start();
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pendingTimer, &QTimer::timeout, this, &DeviceEnd::writeDue);
    m_streamTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_streamTimer, &QTimer::timeout, this, &DeviceEnd::feedStream);
}

bool DeviceEnd::take(const HostBytes &host)
{
    const QString deviceSettings = m_device.line().text();
    QStringList answers;
    qsizetype taken = 0;
    bool hungUp = false;
    while (taken < host.bytes.size() && !hungUp) {
        // Byte i is whole at start plus (i + 1) byte times. For example, with a start of 2.0 s and
        // 0.001 s per byte, the second byte is whole at 2.002 s.
        const double at = host.start + double(taken + 1) * host.byteSeconds;
        const quint8 byte = quint8(host.bytes.at(taken++));
        // The device's line is read again for each byte, so bytes after an ENQ's ACK are judged
        // against the new settings.
        const Answer answer = m_device.receive(byte, at, host.intact(m_device.line()));
        hungUp = m_device.hungUp();
        if (!answer.pieces.isEmpty())
            answers << queue(answer, at);
    }
    // Only bytes the device actually took are recorded. The rest of a buffer after a hang-up is
    // dropped.
    record(TranscriptEntry::Host, host.bytes.left(taken), host.settings, host.start,
           host.byteSeconds);
    const QString heard = QStringLiteral("%1 host %2: %3")
                              .arg(host.start, 0, 'f', 3)
                              .arg(host.settings, hex(host.bytes.left(taken)));
    if (hungUp) {
        log(heard + QStringLiteral(" | device hangs up"));
        // A hang-up discards queued output and returns false.
        stop();
        return false;
    }
    log(QStringLiteral("%1 | device %2: %3")
            .arg(heard, deviceSettings,
                 answers.isEmpty() ? QStringLiteral("-") : answers.join(QLatin1Char(' '))));
    // The count is kept so that a stop made by the sink during writeDue can be seen.
    const quint64 stops = m_stops;
    writeDue();
    // The sink may have stopped us (its client gone): the stream waits for the next bytes.
    if (m_stops != stops)
        return true;

    if (m_device.streaming() && !m_streamTimer.isActive()) {
        log(QStringLiteral("%1 device streams data without end").arg(seconds(), 0, 'f', 3));
        // The stream starts only after the queued answers have gone out.
        m_streamStart = std::max(seconds(), m_deviceFree);
        m_streamed = 0;
        m_streamTimer.start(kStreamTickMs);
    }
    return true;
}

void DeviceEnd::stop()
{
    ++m_stops;
    m_deviceFree = 0;
    m_pending.clear();
    m_pendingTimer.stop();
    m_streamTimer.stop();
}

// Queues the answer after whatever the device is still sending, and returns it for the log.
QString DeviceEnd::queue(const Answer &answer, double at)
{
    QStringList text;
    const double step = answer.line.byteSeconds();
    double start = std::max(at, m_deviceFree);
    // An answer that would start more than kMaxAhead after its byte is dropped whole, and
    // m_deviceFree stays as it was.
    if (start - at > kMaxAhead)
        return QStringLiteral("(lost: the line is busy for %1 s)").arg(start - at, 0, 'f', 3);
    for (const Answer::Piece &piece : answer.pieces) {
        if (piece.pauseBefore > 0)
            text << QStringLiteral("(%1 s)").arg(piece.pauseBefore, 0, 'f', 3);
        start += piece.pauseBefore;
        m_pending.append({start, step, piece.bytes, answer.line});
        // Each piece occupies its bytes times the step. For example, at 1.0 s with a step of 0.01
        // s, 2 bytes, then a 0.15 s pause and 4 bytes, the pieces start at 1.0 s and 1.17 s and
        // the device is free at 1.21 s.
        start += double(piece.bytes.size()) * step;
        text << hex(piece.bytes);
    }
    m_deviceFree = start;
    return text.join(QLatin1Char(' '));
}

void DeviceEnd::writeDue()
{
    const double now = seconds();
    while (!m_pending.isEmpty()) {
        Pending &head = m_pending.first();
        const qsizetype size = head.bytes.size();
        // Counts the bytes of the head that are whole by now. With a step of 0.01 s, 0.035 s after
        // its start, floor(3.5) gives 3. A zero step sends all of it once its start is reached.
        const qsizetype whole =
            head.byteSeconds > 0
                ? std::clamp(qsizetype(std::floor((now - head.start) / head.byteSeconds + kSlack)),
                             qsizetype(0), size)
                : (now + kSlack >= head.start ? size : 0);
        if (whole > head.sent) {
            const quint64 stops = m_stops;
            const qsizetype sent = head.sent;
            head.sent = whole;
            send(head.bytes.mid(sent, whole - sent), head.line);
            // The sink stopped us. m_pending is cleared, so head no longer refers to anything.
            if (m_stops != stops)
                return;
        }
        if (head.sent < size)
            break;
        // Later entries wait until the head has been sent in full.
        m_pending.removeFirst();
    }
    if (m_pending.isEmpty())
        return;
    const Pending &head = m_pending.first();
    const double due = head.start + double(head.sent + 1) * head.byteSeconds;
    // Armed for the instant the next byte becomes whole, never sooner than 1 ms. For example, a
    // byte due at 1.040 s at 1.035 s gives 5 ms.
    m_pendingTimer.start(std::max(1, int(std::ceil((due - now) * 1000))));
}

void DeviceEnd::feedStream()
{
    const Line line = m_device.line();
    // Bytes owed since the stream started, less those already sent.
    const qint64 due = qint64((seconds() - m_streamStart) / line.byteSeconds()) - m_streamed;
    if (due <= 0)
        return;
    // After a stall the device has sent more than this; the host could not have read it all.
    m_streamed += due;
    // The full count is booked even when a tick is capped, so the bytes above the cap are skipped.
    send(m_device.stream(int(std::min(due, kMaxStreamChunk))), line);
}

void DeviceEnd::send(const QByteArray &bytes, const Line &line)
{
    // Device bytes are stamped at the moment they are sent, all with a zero step.
    record(TranscriptEntry::Device, bytes, line.text(), seconds(), 0);
    m_sink(bytes);
}

void DeviceEnd::record(TranscriptEntry::From from, const QByteArray &bytes, const QString &settings,
                       double start, double step)
{
    if (!m_transcript || bytes.isEmpty())
        return;
    QByteArray lines;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        lines += TranscriptEntry{start + double(i + 1) * step, from, quint8(bytes.at(i)), settings}
                     .jsonLine();
    m_transcript->write(lines);
    // Files are flushed at each write, so the transcript can be read while the simulation runs.
    if (auto *file = qobject_cast<QFileDevice *>(m_transcript))
        file->flush();
}

void DeviceEnd::log(const QString &line) const
{
    if (m_verbose)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace sim
