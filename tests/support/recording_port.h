/*
 * Declares a SerialPort wrapper whose setting, opening, closing, writing and reading calls are
 * logged with virtual-time stamps; the port number, queries, buffer count and descriptor go
 * straight through unlogged.
 */
#pragma once

#include "link/serial_port.h"
#include "link/virtual_clock.h"
#include "tests/support/port_log.h"

// Passes every call on to another port and logs what the host did, in virtual time.
class RecordingPort final : public SerialPort
{
public:
    // Both are held by reference, so the inner port and the clock must outlive this port.
    RecordingPort(SerialPort &inner, const VirtualClock &clock)
        : m_inner(inner)
        , m_clock(clock)
    {}

    const PortLog &log() const { return m_log; }

    void setCommPort(int number) override { m_inner.setCommPort(number); }
    int commPort() const override { return m_inner.commPort(); }
    void setSettings(const QString &settings) override;
    QString settings() const override { return m_inner.settings(); }
    bool portOpen() const override { return m_inner.portOpen(); }
    void setPortOpen(bool open) override;
    void setOutput(const QByteArray &bytes) override;
    int inBufferCount() override { return m_inner.inBufferCount(); }
    QByteArray input() override;
    int readableDescriptor() const override { return m_inner.readableDescriptor(); }

private:
    // Bytes default to empty for events such as Open, Close and Settings that carry none.
    void record(PortEvent::Kind kind, const QByteArray &bytes = {});

    SerialPort &m_inner;
    const VirtualClock &m_clock;
    PortLog m_log;
};
