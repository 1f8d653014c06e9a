#include "rfc2217_server.h"

#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace sim {

namespace {

// What a serial device server tells a second client before it hangs up.
const QByteArray kBusy = QByteArrayLiteral("Port already in use\r\n");

QString peerText(const QTcpSocket &socket)
{
    return QStringLiteral("%1:%2").arg(socket.peerAddress().toString()).arg(socket.peerPort());
}

} // namespace

std::optional<ListenAddress> parseListenAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("rfc2217") || url.port() < 0 ||
        !url.path().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString host = url.host();
    const QHostAddress address = host == QLatin1String("localhost")
                                     ? QHostAddress(QHostAddress::LocalHost)
                                     : QHostAddress(host);
    if (address.isNull())
        return std::nullopt;
    return ListenAddress{address, quint16(url.port())};
}

// One connected client: its Telnet session and the serial port it sets.
class Rfc2217Server::Client final : private TelnetSession::Listener
{
public:
    Client(Rfc2217Server &server, QTcpSocket *socket)
        : m_server(server)
        , m_socket(socket)
        , m_peer(peerText(*socket))
    {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    ~Client()
    {
        m_socket->disconnect();
        m_socket->abort();
        m_socket->deleteLater();
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    const QString &peer() const { return m_peer; }

    // False when the device hung up on a byte of it.
    bool read()
    {
        m_telnet.feed(m_socket->readAll());
        passRun();
        flush();
        return !m_hungUp;
    }

    void sendDeviceData(const QByteArray &bytes)
    {
        if (m_port.suspended()) {
            m_held += bytes;
            return;
        }
        m_telnet.sendData(bytes);
        flush();
    }

private:
    void hostData(quint8 byte) override { m_run.append(char(byte)); }

    void comPortCommand(const QByteArray &payload) override
    {
        // The bytes before the command went at the settings before it.
        passRun();
        const Line before = m_port.line();
        const QByteArray answer = m_port.apply(payload);
        if (m_port.line() != before)
            m_server.m_end.log(QStringLiteral("%1 line %2")
                                   .arg(m_server.m_end.seconds(), 0, 'f', 3)
                                   .arg(m_port.line().text()));
        if (!answer.isEmpty())
            m_telnet.sendComPort(answer);
        if (!m_port.suspended() && !m_held.isEmpty())
            m_telnet.sendData(std::exchange(m_held, {}));
    }

    // Hands the device the bytes taken since the last change of settings, each whole once it
    // has crossed the line after the one before it.
    void passRun()
    {
        if (m_run.isEmpty() || m_hungUp) {
            m_run.clear();
            return;
        }
        const Line line = m_port.line();
        HostBytes host{std::exchange(m_run, {}), line.text(),
                       [line](const Line &device) { return device == line; },
                       std::max(m_server.m_end.seconds(), m_hostFree), line.byteSeconds()};
        m_hostFree = host.start + double(host.bytes.size()) * host.byteSeconds;
        m_hungUp = !m_server.m_end.take(host);
    }

    void flush()
    {
        const QByteArray out = m_telnet.takeOutput();
        if (out.isEmpty())
            return;
        m_socket->write(out);
        m_socket->flush();
    }

    Rfc2217Server &m_server;
    QTcpSocket *m_socket;
    const QString m_peer;
    TelnetSession m_telnet{*this};
    ComPortControl m_port;
    QByteArray m_run; // host data at the current settings, not yet handed to the device
    double m_hostFree = 0;
    QByteArray m_held; // device data held while the client has suspended it
    bool m_hungUp = false;
};

Rfc2217Server::Rfc2217Server(Device &device, QObject *parent)
    : QObject(parent)
    , m_end(device, [this](const QByteArray &bytes) { sendToClient(bytes); })
{
    connect(&m_server, &QTcpServer::newConnection, this, &Rfc2217Server::acceptClients);
}

Rfc2217Server::~Rfc2217Server()
{
    delete m_client;
}

bool Rfc2217Server::listen(const ListenAddress &address)
{
    return m_server.listen(address.host, address.port);
}

QString Rfc2217Server::address() const
{
    const QHostAddress host = m_server.serverAddress();
    const QString hostText = host.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(host.toString())
                                 : host.toString();
    return QStringLiteral("rfc2217://%1:%2").arg(hostText).arg(m_server.serverPort());
}

void Rfc2217Server::acceptClients()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_client) {
            refuse(socket);
            continue;
        }
        m_client = new Client(*this, socket);
        connect(socket, &QTcpSocket::readyRead, this, &Rfc2217Server::readClient);
        connect(socket, &QTcpSocket::disconnected, this, &Rfc2217Server::clientGone);
        m_end.log(QStringLiteral("%1 client %2 connected")
                      .arg(m_end.seconds(), 0, 'f', 3)
                      .arg(m_client->peer()));
        // Bytes may have come with the connection.
        readClient();
    }
}

void Rfc2217Server::refuse(QTcpSocket *socket)
{
    m_end.log(QStringLiteral("%1 client %2 refused: the port is in use")
                  .arg(m_end.seconds(), 0, 'f', 3)
                  .arg(peerText(*socket)));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(kBusy);
    socket->disconnectFromHost();
}

void Rfc2217Server::readClient()
{
    if (m_client->read())
        return;
    delete std::exchange(m_client, nullptr);
    m_server.close();
    emit hungUp();
}

void Rfc2217Server::clientGone()
{
    m_end.log(
        QStringLiteral("%1 client %2 left").arg(m_end.seconds(), 0, 'f', 3).arg(m_client->peer()));
    delete std::exchange(m_client, nullptr);
}

// With no client the port is closed, and what the device sends is lost.
void Rfc2217Server::sendToClient(const QByteArray &bytes)
{
    if (m_client)
        m_client->sendDeviceData(bytes);
}

} // namespace sim
