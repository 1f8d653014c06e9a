#pragma once

#include "link/serial_port.h"
#include "sim/device.h"
#include "sim/line.h"
#include "sim/transcript.h"

#include <QByteArray>
#include <QList>
#include <QString>

class VirtualClock;

namespace sim {

// A serial port with the simulated device at its other end, in the virtual time of a clock.
// Every byte takes its transmission time at its line's speed (start bit, data bits, parity bit,
// stop bits) before the other end has it; the device hears the host's exact settings and
// answers only at its own. Nothing moves until the host calls the port: each call first brings
// the line up to the clock's present.
//
// While the port is closed nothing from the device reaches it and nothing is recorded; host
// bytes already on the wire still reach the device. After the device hangs up, every call on
// the open port raises kDeviceDisconnected and opening raises kNoSuchDevice.
class SimulatedPort final : public SerialPort
{
public:
    SimulatedPort(VirtualClock &clock, Device &device);

    // Every byte on the wire so far, at the instant the other end had it whole (seconds since
    // the clock was made).
    const QList<TranscriptEntry> &transcript();

    void setCommPort(int number) override { m_commPort = checkedCommPort(number); }
    int commPort() const override { return m_commPort; }
    void setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool portOpen() const override { return m_open; }
    void setPortOpen(bool open) override;
    void setOutput(const QByteArray &bytes) override;
    int inBufferCount() override;
    QByteArray input() override;
    // Its bytes exist only in virtual time: no descriptor of the system ever turns readable.
    int readableDescriptor() const override { return -1; }

private:
    struct OnWire
    {
        double at; // whole at the receiving end
        quint8 byte;
        Line line;
    };

    void catchUp();
    void schedule(const Answer &answer, double readyAt);
    void runStream(double until);
    void arrive(const OnWire &sent);
    void requireLine() const;

    VirtualClock &m_clock;
    Device &m_device;
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    Line m_line; // what the port opened with
    bool m_open = false;
    double m_hostBusyUntil = 0;
    double m_deviceBusyUntil = 0;
    QList<OnWire> m_toDevice;
    QList<OnWire> m_toHost;
    QByteArray m_buffer;
    QList<TranscriptEntry> m_transcript;
    bool m_hungUp = false;
    double m_hungUpAt = 0;
};

} // namespace sim
