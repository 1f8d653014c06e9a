#include "sim/rfc2217_server.h"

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

// One connected client: its Telnet session and the serial port it sets. A QObject so that it is
// deleted later: it is let go from inside its own handlers, when a write finds the peer gone.
class Rfc2217Server::Client final : public QObject, private TelnetSession::Listener
{
public:
    Client(Rfc2217Server &server, QTcpSocket *socket)
        : QObject(&server)
        , m_server(server)
        , m_socket(socket)
        , m_peer(peerText(*socket))
    {
        m_socket->setParent(this);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setReadBufferSize(kReadChunk);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    const QString &peer() const { return m_peer; }
    QTcpSocket *socket() const { return m_socket; }

    // From now on nothing of this client reaches the device or the socket; deleted later.
    void dismiss()
    {
        m_gone = true;
        m_socket->disconnect();
        m_socket->abort();
        deleteLater();
    }

    // False when the device hung up on a byte of it.
    bool read()
    {
        m_telnet.feed(m_socket->read(kReadChunk));
        passRun();
        flush();
        return !m_hungUp;
    }

    void sendDeviceData(const QByteArray &bytes)
    {
        if (m_port.suspended()) {
            if (m_held.size() + bytes.size() > kMaxQueued)
                return m_server.dropClient(this, QStringLiteral("holds too much"));
            m_held += bytes;
            return;
        }
        m_telnet.sendData(bytes);
        flush();
    }

private:
    // What one read takes in; also the most that Qt keeps unread for us.
    static constexpr qint64 kReadChunk = 64 * 1024;
    // A client with more than this waiting to be written does not read: it is dropped.
    static constexpr qint64 kMaxQueued = 1024 * 1024;

    void hostData(quint8 byte) override { m_run.append(char(byte)); }

    void comPortCommand(const QByteArray &payload) override
    {
        if (m_gone)
            return;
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
    // has crossed the line after the one before it. The server's line buffer holds
    // DeviceEnd::kMaxAhead of them: what a client sends beyond is lost, as on an overrun line.
    void passRun()
    {
        if (m_run.isEmpty() || m_hungUp || m_gone) {
            m_run.clear();
            return;
        }
        const Line line = m_port.line();
        const double now = m_server.m_end.seconds();
        const double start = std::max(now, m_hostFree);
        const qsizetype room = std::max(
            qsizetype(0), qsizetype((now + DeviceEnd::kMaxAhead - start) / line.byteSeconds()));
        if (m_run.size() > room) {
            m_server.m_end.log(QStringLiteral("%1 client %2 overruns the line: %3 bytes lost")
                                   .arg(now, 0, 'f', 3)
                                   .arg(m_peer)
                                   .arg(m_run.size() - room));
            m_run.truncate(room);
            if (m_run.isEmpty())
                return;
        }
        HostBytes host{std::exchange(m_run, {}), line.text(),
                       [line](const Line &device) { return device == line; }, start,
                       line.byteSeconds()};
        m_hostFree = host.start + double(host.bytes.size()) * host.byteSeconds;
        m_hungUp = !m_server.m_end.take(host);
    }

    void flush()
    {
        const QByteArray out = m_telnet.takeOutput();
        if (out.isEmpty() || m_gone)
            return;
        m_socket->write(out);
        // The write may have found the peer gone, and we may have been let go meanwhile.
        if (m_gone)
            return;
        m_socket->flush();
        if (!m_gone && m_socket->bytesToWrite() > kMaxQueued)
            m_server.dropClient(this, QStringLiteral("does not read"));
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
    bool m_gone = false;
};

Rfc2217Server::Rfc2217Server(Device &device, QObject *parent)
    : QObject(parent)
    , m_end(device, [this](const QByteArray &bytes) { sendToClient(bytes); })
{
    connect(&m_server, &QTcpServer::newConnection, this, &Rfc2217Server::acceptClients);
}

// The client goes with the server, as a child; its socket must not call back meanwhile.
Rfc2217Server::~Rfc2217Server()
{
    if (m_client)
        std::exchange(m_client, nullptr)->dismiss();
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
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { dropClient(m_client, QStringLiteral("left")); });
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
    Client *client = m_client;
    // More may wait than one read takes; each turn of the loop reads on.
    while (client && client == m_client && client->socket()->bytesAvailable() > 0) {
        if (!client->read()) {
            dropClient(client, QStringLiteral("hung up on by the device"));
            m_server.close();
            emit hungUp();
            return;
        }
    }
}

// Whatever the client's answers were, they go with it, and the line is free for the next one.
void Rfc2217Server::dropClient(Client *client, const QString &why)
{
    if (!client || client != m_client)
        return;
    m_end.log(
        QStringLiteral("%1 client %2 %3").arg(m_end.seconds(), 0, 'f', 3).arg(client->peer(), why));
    m_client = nullptr;
    m_end.stop();
    client->dismiss();
}

// With no client the port is closed, and what the device sends is lost.
void Rfc2217Server::sendToClient(const QByteArray &bytes)
{
    if (m_client)
        m_client->sendDeviceData(bytes);
}

} // namespace sim
