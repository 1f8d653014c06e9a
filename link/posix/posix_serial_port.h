#pragma once

#include "link/line_settings.h"
#include "link/posix/port_lock.h"
#include "link/serial_port.h"

#include <QByteArray>
#include <QString>
#include <termios.h>

class PortDirectory;

// A serial device or pseudo-terminal of a POSIX system, driven through termios: raw 8-bit
// transfer, no flow control, reception by non-blocking reads whenever the caller asks.
// While open, the device is ours alone: an exclusive flock and TIOCEXCL (the flock alone on a
// pseudo-terminal) tell other programs so, and a device that another program holds (its flock,
// its TIOCEXCL, or a live lock file in `lockDirectory`) refuses to open with
// LinkError::kPortInUse. The line counts as set when it reads back the speed, the stop bits and
// the raw transfer asked for; data bits and parity count where the device keeps them.
class PosixSerialPort final : public SerialPort
{
public:
    explicit PosixSerialPort(const PortDirectory &directory,
                             QString lockDirectory = QStringLiteral("/var/lock"));
    ~PosixSerialPort() override;

    PosixSerialPort(const PosixSerialPort &) = delete;
    PosixSerialPort &operator=(const PosixSerialPort &) = delete;

    void setCommPort(int number) override;
    int commPort() const override { return m_commPort; }

    void setSettings(const QString &settings) override;
    QString settings() const override { return m_settingsText; }

    bool portOpen() const override { return m_fd >= 0; }
    void setPortOpen(bool open) override;

    void setOutput(const QByteArray &bytes) override;
    int inBufferCount() override;
    QByteArray input() override;
    int readableDescriptor() const override { return m_fd; }

private:
    void open();
    void close();
    void receive();
    void waitUntilWritable();

    const PortDirectory &m_directory;
    QString m_lockDirectory;
    int m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,n,8,1");
    LineSettings m_line;
    int m_fd = -1;
    portlock::Exclusive m_hold = portlock::Exclusive::Failed; // what close() lifts
    QString m_path;                                           // the device the open port came from
    termios m_original{};                                     // restored on close
    QByteArray m_received;
};
