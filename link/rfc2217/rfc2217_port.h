#pragma once

#include "link/link_error.h"
#include "link/rfc2217/com_port_option.h"
#include "link/rfc2217/tcp_connection.h"
#include "link/rfc2217/telnet_parser.h"
#include "link/serial_port.h"

#include <QByteArray>
#include <QString>
#include <optional>

class EventPump;
class PortDirectory;

// How long an open waits for each step, in seconds; tests shorten them.
struct Rfc2217Timing
{
    double connect = 3.0;
    double negotiation = 3.0;     // the server's DO COM-PORT-OPTION
    double acknowledgement = 3.0; // the server's answers to the line settings
    double send = 3.0;            // room in the socket for setOutput
};

// A serial port on a serial device server reached over TCP with Telnet's COM-PORT option
// (RFC 2217). The slot's address comes from the directory at open; the open connects, agrees on
// the option, sets the line and waits until the server confirms every value, so that the port
// behaves from then on like a local one. Closing the port ends the connection. Its waits sleep
// through `pump`, the event pump of the thread that uses the port.
class Rfc2217Port final : public SerialPort, private TelnetParser::Listener
{
public:
    Rfc2217Port(const PortDirectory &directory, EventPump &pump, Rfc2217Timing timing = {});

    void setCommPort(int number) override { m_commPort = checkedCommPort(number); }
    int commPort() const override { return m_commPort; }
    void setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool portOpen() const override { return m_open; }
    void setPortOpen(bool open) override;
    void setOutput(const QByteArray &bytes) override;
    int inBufferCount() override;
    QByteArray input() override;
    int readableDescriptor() const override { return m_open ? m_socket.descriptor() : -1; }

private:
    void open();
    void close();
    template <typename Done> void waitDuringOpen(double seconds, Done done, const QString &late);
    // Reads what is waiting (no more than the receive buffer can take) through the parser.
    void receive();
    void queueAnswers();
    void flush();
    // On an open port: takes in what arrived and sends what is queued.
    void pumpSocket();
    LinkError closedError() const;

    void telnetData(char byte) override;
    void telnetSubnegotiation(uchar option, const QByteArray &payload) override;

    const PortDirectory &m_directory;
    const Rfc2217Timing m_timing;
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    bool m_open = false;

    TcpConnection m_socket;
    std::optional<TelnetParser> m_telnet;
    std::optional<comport::SettingsAnswers> m_answers; // only while the open waits for them
    bool m_lineSet = false;                            // every setting confirmed: data counts
    bool m_suspended = false;                          // the server asked us to stop sending
    QByteArray m_early;                                // text before that, to explain a refusal
    QByteArray m_received;
    QByteArray m_held; // data written while suspended
    QByteArray m_outgoing;
};
