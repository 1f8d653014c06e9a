#pragma once

#include "sim/device.h"
#include "sim/device_end.h"

#include <QByteArray>
#include <QObject>
#include <QString>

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
// The host's bytes count as whole when they are read, since the pty does not tell how long they
// took; the device's answers take their transmission time at its own settings.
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
    void setTranscript(QIODevice *out) { m_end.setTranscript(out); }
    // A line per exchange on standard error.
    void setVerbose(bool verbose) { m_end.setVerbose(verbose); }

signals:
    // The device closed the line (fault hang-up-after=N); the pty and the link are gone.
    void hungUp();

private:
    void readHost();
    void send(const QByteArray &bytes);
    void hangUp();
    void close();

    DeviceEnd m_end;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace sim
