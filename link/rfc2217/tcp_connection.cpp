/*
 * Implements a non-blocking TCP client whose every wait is bounded by a steady-clock deadline and
 * sleeps through the event pump. connectTo resolves the host, tries its addresses with
 * non-blocking connects and turns the last error into a LinkError. readAvailable and writeSome
 * then move bytes without blocking; once the peer is seen to go, they set m_peerClosed and from
 * then on return empty or zero instead of throwing. hangUp half-closes, drains until the peer
 * closes, then releases the descriptor through close.
 */
#include "link/rfc2217/tcp_connection.h"

#include "link/event_pump.h"
#include "link/link_error.h"
#include "link/rfc2217/host_lookup.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

double secondsUntil(TcpConnection::Deadline deadline)
{
    return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TcpConnection::Deadline TcpConnection::deadlineIn(double seconds)
{
    // Converts fractional seconds to the clock's own duration, so 0.25 gives a point a quarter
    // second from now.
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds));
}

void TcpConnection::connectTo(const QString &host, quint16 port, Deadline deadline)
{
    // Dropping any earlier socket and the closed flag lets one object be connected again.
    close();
    m_peerClosed = false;
    m_address = QStringLiteral("%1:%2").arg(host).arg(port);
    const HostLookupResult found = HostLookup::find(host, port, deadline, &m_pump);
    if (found.addresses.empty())
        throw LinkError(
            LinkError::kHostUnreachable,
            QStringLiteral("O servidor \"%1\" não foi encontrado (%2).").arg(host, found.error));

    int error = ETIMEDOUT;
    // Stops at the first socket that connects; the error reported is the last address's.
    for (auto a = found.addresses.cbegin(); a != found.addresses.cend() && m_fd < 0; ++a) {
        const int fd = ::socket(a->family, a->type | SOCK_NONBLOCK | SOCK_CLOEXEC, a->protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        error = ::connect(fd, reinterpret_cast<const sockaddr *>(&a->address), a->size) == 0
                    ? 0
                    : errno;
        // A non-blocking connect normally answers EINPROGRESS; finishConnecting waits for the real
        // outcome.
        if (error == EINPROGRESS)
            error = finishConnecting(fd, deadline);
        if (error == 0)
            m_fd = fd;
        else
            ::close(fd);
        // The deadline is shared by every address, so once it has passed there is no time left to
        // try the rest.
        if (error == ETIMEDOUT)
            break;
    }
    if (m_fd >= 0) {
        // Small writes such as Telnet commands then leave at once instead of waiting to be
        // coalesced; a failure of this option is ignored.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return;
    }
    switch (error) {
    case ECONNREFUSED:
        throw LinkError(LinkError::kConnectionRefused,
                        QStringLiteral("O servidor %1 recusou a conexão.").arg(m_address));
    case ETIMEDOUT:
        throw LinkError(
            LinkError::kHostUnreachable,
            QStringLiteral("O servidor %1 não respondeu ao pedido de conexão.").arg(m_address));
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        throw LinkError(LinkError::kHostUnreachable,
                        QStringLiteral("O servidor %1 não pode ser alcançado: %2.")
                            .arg(m_address, systemText(error)));
    default:
        throw LinkError(
            LinkError::kIoFailure,
            QStringLiteral("Falha ao conectar a %1: %2.").arg(m_address, systemText(error)));
    }
}

int TcpConnection::finishConnecting(int fd, Deadline deadline)
{
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        // A zero timeout only checks: writable means the connect has finished, well or badly, and
        // SO_ERROR tells which.
        if (::poll(&p, 1, 0) > 0) {
            int error = 0;
            socklen_t size = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return ETIMEDOUT;
        // The pump may wake early for the thread's own events, so the loop checks the socket and
        // the clock again.
        m_pump.waitFor(fd, true, secondsUntil(deadline));
    }
}

void TcpConnection::hangUp(Deadline deadline)
{
    // SHUT_WR sends our end of stream but keeps reading open, so the server's own close can be
    // seen; skipped when the peer has already gone.
    if (m_fd >= 0 && !m_peerClosed && ::shutdown(m_fd, SHUT_WR) == 0) {
        char discarded[4096];
        // Whatever the server still sends is discarded; only its close, recv returning 0, ends the
        // wait early.
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::recv(m_fd, discarded, sizeof discarded, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                wait(false, deadline);
            else if (n == 0 || (n < 0 && errno != EINTR))
                break; // the server has let go, or the connection is gone anyway
        }
    }
    // Runs also when the deadline passed before the peer closed.
    close();
}

void TcpConnection::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TcpConnection::wait(bool forWriting, Deadline deadline)
{
    m_pump.waitFor(m_fd, forWriting, secondsUntil(deadline));
}

QByteArray TcpConnection::readAvailable(qsizetype max)
{
    if (m_peerClosed)
        return {};
    // Allocated at full size without zeroing, then cut to what recv delivered.
    QByteArray bytes(max, Qt::Uninitialized);
    const ssize_t n = ::recv(m_fd, bytes.data(), size_t(max), 0);
    if (n > 0) {
        bytes.truncate(n);
        return bytes;
    }
    // End of stream, a reset or a broken pipe mean the peer has gone, which is remembered rather
    // than raised; EAGAIN and EINTR only mean nothing is waiting now.
    if (n == 0 || errno == ECONNRESET || errno == EPIPE)
        m_peerClosed = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        throw LinkError(
            LinkError::kIoFailure,
            QStringLiteral("Falha ao receber de %1: %2.").arg(m_address, systemText(errno)));
    return {};
}

qsizetype TcpConnection::writeSome(QByteArrayView bytes)
{
    if (m_peerClosed || bytes.isEmpty())
        return 0;
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
    if (n >= 0)
        return n;
    if (errno == ECONNRESET || errno == EPIPE)
        m_peerClosed = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        throw LinkError(
            LinkError::kIoFailure,
            QStringLiteral("Falha ao enviar para %1: %2.").arg(m_address, systemText(errno)));
    return 0;
}
