/*
 * Runs a ser2net process for tests that offers an RFC 2217 telnet port on loopback in front of a
 * given device. The port is chosen when the object is made; start writes a config into m_dir,
 * launches ser2net and waits until it answers, and the destructor stops it. start returns an empty
 * string on success and a reason otherwise.
 */
#include "tests/support/ser2net_process.h"

#include "tests/support/stop_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Binding to port 0 lets the kernel pick an unused port, which getsockname then reads back; the
// socket is closed so ser2net can bind it.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

QString ser2netProgram()
{
    // The search path is tried first, then /usr/sbin and /sbin, which may not be on it.
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

} // namespace

Ser2netProcess::Ser2netProcess(const QString &device)
    : m_device(device)
    , m_port(freePort())
{}

Ser2netProcess::~Ser2netProcess()
{
    stopProcess(m_process, kStartMs);
}

QString Ser2netProcess::address() const
{
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_port);
}

QString Ser2netProcess::start()
{
    const QString program = ser2netProgram();
    if (program.isEmpty())
        return QStringLiteral("ser2net is not installed (apt-get install ser2net)");
    const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(config);
    file.write(QStringLiteral("%YAML 1.1\n"
                              "---\n"
                              "connection: &varlo\n"
                              "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                              "  enable: on\n"
                              "  connector: serialdev,%2,9600n81,local\n")
                   .arg(m_port)
                   .arg(m_device)
                   .toUtf8());
    file.close();
    // ser2net's output goes straight to the test's own stdout and stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"),
                              config, QStringLiteral("-P"), m_dir.filePath(QStringLiteral("pid"))});
    if (!m_process.waitForStarted(kStartMs))
        return QStringLiteral("ser2net did not start");
    return serves() ? QString() : QStringLiteral("ser2net does not serve %1").arg(address());
}

// Connects until ser2net greets, then leaves and waits until it lets go, so that the test's own
// clients never find the port busy with this connection.
bool Ser2netProcess::serves() const
{
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(kStartMs)) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(m_port);
        pollfd peer{fd, POLLIN, 0};
        // Connect fails while ser2net is not yet listening; poll then waits for its first bytes.
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::poll(&peer, 1, kStartMs) > 0) {
            ::shutdown(fd, SHUT_WR);
            char buffer[256];
            // Reads until ser2net closes its end or stays quiet for kStartMs.
            while (::poll(&peer, 1, kStartMs) > 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
            return true;
        }
        ::close(fd);
        // Each failed try closes its socket and waits 20 ms before the next, until kStartMs have
        // passed in all.
        QThread::msleep(20);
    }
    return false;
}
