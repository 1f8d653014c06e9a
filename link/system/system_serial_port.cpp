/*
 * Puts a termios port and an RFC 2217 network port behind one SerialPort. The port number and
 * settings go to both backends, so either can open with them. The backend is picked only when a
 * closed port is asked to open, from the device name the directory gives for the slot. Every data
 * call goes to the backend picked last, and to the local one before any open. Only a reference to
 * the directory is kept, so it must outlive the port.
 */
#include "link/system/system_serial_port.h"

#include "link/link_error.h"
#include "link/port_directory.h"
#include "link/posix/posix_serial_port.h"
#include "link/rfc2217/rfc2217_address.h"
#include "link/rfc2217/rfc2217_port.h"

namespace {

// Both backends keep the port number and the settings; the open picks the one the slot needs.
class SystemSerialPort final : public SerialPort
{
public:
    SystemSerialPort(const PortDirectory &ports, EventPump &pump)
        : m_ports(ports)
        , m_local(ports)
        , m_network(ports, pump)
    {}

    void setCommPort(int number) override
    {
        m_local.setCommPort(number);
        m_network.setCommPort(number);
    }
    int commPort() const override { return m_local.commPort(); }

    void setSettings(const QString &settings) override
    {
        m_local.setSettings(settings);
        m_network.setSettings(settings);
    }
    QString settings() const override { return m_local.settings(); }

    bool portOpen() const override { return m_active->portOpen(); }
    void setPortOpen(bool open) override
    {
        // The choice is made only when a closed port opens. While the port is open m_active stays
        // put, so a close or a repeated open reaches the backend that holds the line.
        if (open && !m_active->portOpen())
            m_active = isRfc2217Address(m_ports.deviceName(commPort()))
                           ? static_cast<SerialPort *>(&m_network)
                           : &m_local;
        m_active->setPortOpen(open);
    }

    void setOutput(const QByteArray &bytes) override { m_active->setOutput(bytes); }
    int inBufferCount() override { return m_active->inBufferCount(); }
    QByteArray input() override { return m_active->input(); }
    int readableDescriptor() const override { return m_active->readableDescriptor(); }

private:
    const PortDirectory &m_ports;
    PosixSerialPort m_local;
    Rfc2217Port m_network;
    SerialPort *m_active = &m_local;
};

} // namespace

std::unique_ptr<SerialPort> makeSystemSerialPort(const PortDirectory &ports, EventPump &pump)
{
    return std::make_unique<SystemSerialPort>(ports, pump);
}
