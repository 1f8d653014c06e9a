#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>

class EventPump;

// A non-blocking TCP connection whose every wait ends by a deadline. The waits sleep through
// `pump`, so that the thread's windows go on working meanwhile. Failures to connect or to read
// are LinkErrors naming "HOST:PORT".
class TcpConnection
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    static Deadline deadlineIn(double seconds);

    explicit TcpConnection(EventPump &pump)
        : m_pump(pump)
    {}
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;
    ~TcpConnection() { close(); }

    // Tries each address of `host` in turn until one accepts; Nagle's delay is turned off. The
    // name, too, must be found by the deadline.
    void connectTo(const QString &host, quint16 port, Deadline deadline);
    // Tells the peer we are done and waits until it has closed its side too, so that a server
    // which serves one client at a time is free again when this returns.
    void hangUp(Deadline deadline);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool peerClosed() const { return m_peerClosed; }
    const QString &address() const { return m_address; }
    int descriptor() const { return m_fd; }

    // Sleeps until the socket is readable (bytes or the peer's close), or also writable when
    // asked, an event comes for the thread, or the deadline passes; it may return sooner.
    void wait(bool forWriting, Deadline deadline);
    // Up to `max` bytes that are waiting; empty when none are, or when the peer has closed.
    QByteArray readAvailable(qsizetype max);
    // As many bytes as the socket takes now; 0 also when the peer has gone.
    qsizetype writeSome(QByteArrayView bytes);

private:
    // 0 once the connection in progress on `fd` is made, its error, or ETIMEDOUT at the deadline.
    int finishConnecting(int fd, Deadline deadline);

    EventPump &m_pump;
    int m_fd = -1;
    bool m_peerClosed = false;
    QString m_address;
};
