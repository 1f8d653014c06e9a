#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>

// A non-blocking TCP connection whose every wait ends by a deadline, so that nothing depends on an
// event loop. Failures to connect or to read are LinkErrors naming "HOST:PORT".
class TcpConnection
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    static Deadline deadlineIn(double seconds);
    // Whether `host` has an address, found by the deadline, without connecting.
    static bool resolves(const QString &host, quint16 port, Deadline deadline);

    TcpConnection() = default;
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

    struct Ready
    {
        bool readable = false; // bytes or the peer's close
        bool writable = false;
    };
    // Waits until the socket is readable (or also writable, when asked) or the deadline passes.
    Ready wait(bool forWriting, Deadline deadline);
    // Up to `max` bytes that are waiting; empty when none are, or when the peer has closed.
    QByteArray readAvailable(qsizetype max);
    // As many bytes as the socket takes now; 0 also when the peer has gone.
    qsizetype writeSome(QByteArrayView bytes);

private:
    int m_fd = -1;
    bool m_peerClosed = false;
    QString m_address;
};
