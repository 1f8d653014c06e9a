#pragma once

#include "sim/com_port_control.h"
#include "sim/device.h"
#include "sim/device_end.h"
#include "sim/telnet_session.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <optional>

class QIODevice;
class QTcpSocket;

namespace sim {

// Where the server listens: rfc2217://HOST:PORT with HOST an IP address or localhost, PORT 0
// for any free port.
struct ListenAddress
{
    QHostAddress host;
    quint16 port = 0;
};
std::optional<ListenAddress> parseListenAddress(const QString &text);

// The simulated device behind a serial device server: Telnet with the COM-PORT option
// (RFC 2217) on TCP. Unlike a pseudo-terminal this carries the host's exact line settings, so
// the device matches on speed, data bits, parity and stop bits, and each setting applies to the
// bytes that follow it in the stream. The host's bytes take their transmission time at its
// settings, the device's at its own.
//
// One client at a time, like a serial device server: another one that connects meanwhile is
// told "Port already in use" and closed. The line starts at 9600,n,8,1 for every client, and
// what the device was still to send to a client goes with it. A client that does not read what
// it is sent is dropped.
class Rfc2217Server : public QObject
{
    Q_OBJECT

public:
    explicit Rfc2217Server(Device &device, QObject *parent = nullptr);
    ~Rfc2217Server() override;

    Rfc2217Server(const Rfc2217Server &) = delete;
    Rfc2217Server &operator=(const Rfc2217Server &) = delete;

    // False, with errorString(), when the address cannot be bound.
    bool listen(const ListenAddress &address);
    QString errorString() const { return m_server.errorString(); }
    bool isListening() const { return m_server.isListening(); }
    // rfc2217://HOST:PORT with the port actually bound.
    QString address() const;

    // Every byte each way as JSON Lines, with the exact settings of each, if set.
    void setTranscript(QIODevice *out) { m_end.setTranscript(out); }
    // A line per exchange, per client and per change of the line, on standard error.
    void setVerbose(bool verbose) { m_end.setVerbose(verbose); }

signals:
    // The device closed the line (fault hang-up-after=N): the client is cut off and the server
    // no longer listens.
    void hungUp();

private:
    class Client;

    void acceptClients();
    void refuse(QTcpSocket *socket);
    void readClient();
    void dropClient(Client *client, const QString &why);
    void sendToClient(const QByteArray &bytes);

    DeviceEnd m_end;
    QTcpServer m_server;
    Client *m_client = nullptr;
};

} // namespace sim
