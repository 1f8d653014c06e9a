#pragma once

#include "device.h"
#include "transcript.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QIODevice;
class QSocketNotifier;

namespace sim {

// The simulated device on the master side of a pseudo-terminal: the host opens the slave, or a
// symbolic link to it, as its serial port. The pty is raw and a slave descriptor stays open here,
// so that the host's closes never hang the line up.
//
// What the device can tell of the host's settings: Linux keeps neither data bits nor parity on a
// pty (it forces CS8 and clears PARENB), while the speed, CSTOPB and PARODD survive. So here the
// device matches on speed, stop bits and odd parity or not, and a host at 7 data bits with even
// parity looks like one at 8 data bits without parity at the same speed and stop bits.
//
// Answers go out at once, without their transmission time; only the device's own pauses (the
// split answer) and the endless stream's pace are kept in real time.
class PtyLink : public QObject
{
    Q_OBJECT

public:
    explicit PtyLink(Device &device, QObject *parent = nullptr);
    ~PtyLink() override;

    PtyLink(const PtyLink &) = delete;
    PtyLink &operator=(const PtyLink &) = delete;

    // Creates the pty and makes `linkPath` a symbolic link to its slave (replacing a symbolic
    // link left there, nothing else). False, with errorString(), on failure.
    bool open(const QString &linkPath);
    QString errorString() const { return m_error; }
    QString slavePath() const { return m_slavePath; }

    // Every byte each way as JSON Lines, if set.
    void setTranscript(QIODevice *out) { m_transcript = out; }
    // A line per exchange on standard error.
    void setVerbose(bool verbose) { m_verbose = verbose; }

signals:
    // The device closed the line (fault hang-up-after=N); the pty and the link are gone.
    void hungUp();

private:
    struct Pending
    {
        double due; // seconds on m_started
        QByteArray bytes;
        Line line;
        bool afterPause;
    };

    void readHost();
    void queue(const Answer &answer, double at);
    QByteArray writeDue();
    void feedStream();
    void send(const QByteArray &bytes, const Line &line);
    void record(TranscriptEntry::From from, const QByteArray &bytes, const QString &settings);
    void log(const QString &line) const;
    void hangUp();
    void close();
    double seconds() const { return double(m_started.nsecsElapsed()) / 1e9; }

    Device &m_device;
    QElapsedTimer m_started;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    QList<Pending> m_pending;
    QTimer m_pendingTimer;
    QTimer m_streamTimer;
    double m_streamStart = 0;
    qint64 m_streamed = 0;
    QIODevice *m_transcript = nullptr;
    bool m_verbose = false;
};

} // namespace sim
