#pragma once

#include "link/link_error.h"
#include "link/serial_port.h"
#include "link/virtual_clock.h"
#include "tests/support/port_log.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// A serial port in virtual time whose incoming bytes arrive at instants the test chooses, and
// which records everything the host did to it with the virtual time it happened at.
class ScriptedPort final : public SerialPort
{
public:
    using Event = PortEvent;

    explicit ScriptedPort(VirtualClock &clock)
        : m_clock(clock)
    {}

    // `bytes` arrive at virtual time `at` (seconds since the clock was made), one after another.
    void arriveAt(double at, const QByteArray &bytes);
    // Called after every write, so that a test can answer what the host sent.
    std::function<void(const QByteArray &written)> onOutput;
    // The next open raises this error.
    std::optional<LinkError> failOpen;

    const QList<Event> &events() const { return m_log.events(); }
    const PortLog &log() const { return m_log; }

    void setCommPort(int number) override { m_commPort = number; }
    int commPort() const override { return m_commPort; }
    void setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool portOpen() const override { return m_open; }
    void setPortOpen(bool open) override;
    void setOutput(const QByteArray &bytes) override;
    int inBufferCount() override;
    QByteArray input() override;
    // Its bytes arrive in virtual time: no descriptor of the system ever turns readable.
    int readableDescriptor() const override { return -1; }

private:
    struct Arrival
    {
        double at;
        char byte;
    };

    qsizetype arrivedCount() const;

    VirtualClock &m_clock;
    int m_commPort = 1;
    QString m_settings;
    bool m_open = false;
    QList<Arrival> m_pending; // sorted by time
    PortLog m_log;
};
