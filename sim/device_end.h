#pragma once

#include "sim/device.h"
#include "sim/line.h"
#include "sim/transcript.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QIODevice;

namespace sim {

// Bytes the host sent at one setting of its line, as a transport saw them. Byte i is whole at
// the device at start + (i + 1) * byteSeconds; 0 when the transport cannot tell the line's pace.
struct HostBytes
{
    QByteArray bytes;
    QString settings;                         // what the transport knows of them
    std::function<bool(const Line &)> intact; // whether they arrive whole at the device's line
    double start = 0;
    double byteSeconds = 0;
};

// The device's end of a line, whatever carries it: hands the device the host's bytes in order,
// sends each answer byte through `sink` once it is whole at its line's speed (after the device's
// own pauses), paces the endless stream, and keeps the transcript and the log.
class DeviceEnd : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(const QByteArray &)>;

    // The furthest ahead of now that the line schedules anything: a host that sends faster than
    // the line carries, or a device that answers more than it is asked, loses what goes beyond.
    static constexpr double kMaxAhead = 2.0;

    DeviceEnd(Device &device, Sink sink, QObject *parent = nullptr);

    // Every byte each way as JSON Lines, if set.
    void setTranscript(QIODevice *out) { m_transcript = out; }
    // A line per exchange on standard error.
    void setVerbose(bool verbose) { m_verbose = verbose; }
    void log(const QString &line) const;

    // Seconds since this end was made, the time base of HostBytes and the transcript.
    double seconds() const { return double(m_started.nsecsElapsed()) / 1e9; }

    // False once the device has hung up on one of them; it gets none of the bytes after that one.
    bool take(const HostBytes &host);
    // Nothing more goes out: what was on its way is dropped, the stream stops and the line is
    // free at once. Safe to call from the sink.
    void stop();

private:
    struct Pending
    {
        double start; // when its first byte begins, seconds on m_started
        double byteSeconds;
        QByteArray bytes;
        Line line;
        qsizetype sent = 0;
    };

    QString queue(const Answer &answer, double at);
    void writeDue();
    void feedStream();
    void send(const QByteArray &bytes, const Line &line);
    // Byte i at start + (i + 1) * step.
    void record(TranscriptEntry::From from, const QByteArray &bytes, const QString &settings,
                double start, double step);

    Device &m_device;
    Sink m_sink;
    QElapsedTimer m_started;
    QList<Pending> m_pending;
    double m_deviceFree = 0; // when the device's line is free for its next byte
    quint64 m_stops = 0;     // tells what called the sink that the sink stopped us
    QTimer m_pendingTimer;
    QTimer m_streamTimer;
    double m_streamStart = 0;
    qint64 m_streamed = 0;
    QIODevice *m_transcript = nullptr;
    bool m_verbose = false;
};

} // namespace sim
