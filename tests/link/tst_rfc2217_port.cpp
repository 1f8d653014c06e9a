#include "link/event_pump.h"
#include "link/link_error.h"
#include "link/port_directory.h"
#include "link/rfc2217/host_lookup.h"
#include "link/rfc2217/rfc2217_address.h"
#include "link/rfc2217/rfc2217_port.h"
#include "tests/support/byte_values.h"
#include "tests/support/descriptor_reads.h"
#include "tests/support/fixed_ports.h"
#include "tests/support/link_errors.h"
#include "tests/support/port_waits.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/resolver_seam.h"
#include "tests/support/ser2net_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Telnet command bytes. Option 44 is COM-PORT and option 0 is BINARY in the byte strings below.
constexpr uchar kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr uchar kNop = 241;

// One COM-PORT subnegotiation, written out by hand (no payload here holds 0xFF).
QByteArray sb(std::initializer_list<int> payload)
{
    // IAC SB 44, then the payload, then IAC SE. No escaping is done, so a payload byte of 255
    // would end up wrong.
    return bytes({kIac, kSb, 44}) + bytes(payload) + bytes({kIac, kSe});
}

// Every byte value, then the pairs that Telnet treats specially.
QByteArray allByteValuesAndTelnetPairs()
{
    // After every byte value come CR NUL, a doubled 0xFF and CR LF, the sequences that Telnet
    // escapes or rewrites.
    return allByteValues() + QByteArray("\r\0\xff\xff\r\n", 6);
}

QByteArray escapedIac(QByteArray data)
{
    // Doubles each 0xFF, as IAC is escaped in Telnet data.
    return data.replace("\xff", "\xff\xff");
}

const QByteArray kDoComPort = bytes({kIac, kDo, 44});
// The server asks for BINARY from the client and offers it itself, so the data is binary both
// ways.
const QByteArray kBinaryBothWays = bytes({kIac, kDo, 0, kIac, kWill, 0});
// What the client must ask for 19200,e,7,2, in this order, and a server's answers that agree.
const QByteArray kLastSettingRequest = sb({5, 1});
// The requests are speed 0x4B00 = 19200, 7 data bits, parity code 3, 2 stop bits, and flow control
// code 1. Each answer repeats its request's code plus 100.
const QByteArray kRequests19200e72 =
    sb({1, 0, 0, 0x4B, 0}) + sb({2, 7}) + sb({3, 3}) + sb({4, 2}) + kLastSettingRequest;
const QList<QByteArray> kAnswers19200e72 = {sb({101, 0, 0, 0x4B, 0}), sb({102, 7}), sb({103, 3}),
                                            sb({104, 2}), sb({105, 1})};
// Two more control requests, with values 8 and 11, which `openSetsTheLine` expects after the
// settings as DTR and RTS going on.
const QByteArray kDtrRtsOn = sb({5, 8}) + sb({5, 11});

QByteArray joined(const QList<QByteArray> &parts)
{
    QByteArray out;
    for (const QByteArray &part : parts)
        out += part;
    return out;
}

// Binds port 0 so the system picks a free port, then closes it. Connecting to the number it
// returns then finds nothing listening.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), size);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

QString addressOf(quint16 port)
{
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
}

// A listening socket on a free loopback port; a receive buffer as small as `receiveBuffer`, if set.
int listenOnLoopback(quint16 *port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), size);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
    *port = ntohs(a.sin_port);
    return fd;
}

// Polls the port the way the receiver does until `count` bytes wait, for at most five seconds.
bool waitForCount(SerialPort &port, int count)
{
    // Waits at most 5000 ms, and is true only if at least `count` bytes are waiting.
    return inBufferCountReaching(port, count, 5000) >= count;
}

// A server that the system connects us to and that never reads, answers or closes anything:
// every wait of an open and of its close runs to its deadline.
class UnansweringServer
{
public:
    // The kernel's backlog completes the client's connect, and `accept` is never called.
    UnansweringServer() { m_listener = listenOnLoopback(&m_port); }
    ~UnansweringServer() { ::close(m_listener); }
    UnansweringServer(const UnansweringServer &) = delete;
    UnansweringServer &operator=(const UnansweringServer &) = delete;
    QString address() const { return addressOf(m_port); }

private:
    int m_listener = -1;
    quint16 m_port = 0;
};

// A TCP peer on 127.0.0.1 that plays a script for the one client it accepts: each step waits
// until the client has sent `awaited` (after what the previous step matched), then sends `reply`
// and, if asked, closes its side. It records everything the client sent.
class ScriptedPeer
{
public:
    struct Step
    {
        QByteArray awaited;
        QByteArray reply;
        bool closeAfter = false;
    };

    // The peer thread starts at once and serves only the first client that connects.
    explicit ScriptedPeer(QList<Step> script = {})
        : m_script(std::move(script))
    {
        m_listener = listenOnLoopback(&m_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        // The thread polls every 20 ms and sees the stop flag. It is joined before the sockets it
        // uses are closed.
        m_stop = true;
        m_thread.join();
        if (m_connection >= 0)
            ::close(m_connection);
        ::close(m_listener);
    }

    QString address() const { return addressOf(m_port); }

    void send(const QByteArray &bytes)
    {
        std::lock_guard lock(m_mutex);
        sendLocked(bytes);
    }

    // Waits up to 5 s for `pattern` anywhere in what the client has sent so far.
    bool waitForReceived(const QByteArray &pattern)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_received.contains(pattern); });
    }
    bool waitForClientClose()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_clientClosed; });
    }
    QByteArray received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void sendLocked(const QByteArray &bytes)
    {
        // An empty reply sends nothing. `MSG_NOSIGNAL` keeps a closed client from raising SIGPIPE.
        if (!bytes.isEmpty())
            ::send(m_connection, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    // Plays steps while their awaited bytes appear at or after the end of the previous match. An
    // empty `awaited` matches at once, so a first step with empty `awaited` is a greeting sent on
    // accept. Runs with the mutex held.
    void playLocked()
    {
        while (m_step < m_script.size()) {
            const Step &step = m_script[m_step];
            const qsizetype at = m_received.indexOf(step.awaited, m_matchedUpTo);
            if (at < 0)
                return;
            m_matchedUpTo = at + step.awaited.size();
            sendLocked(step.reply);
            if (step.closeAfter)
                ::shutdown(m_connection, SHUT_WR);
            ++m_step;
        }
    }

    void run()
    {
        pollfd p{m_listener, POLLIN, 0};
        // Polls in 20 ms slices, so a destructor that runs before any client connects still ends
        // the thread.
        while (!m_stop && ::poll(&p, 1, 20) <= 0) {
        }
        if (m_stop)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_connection = ::accept(m_listener, nullptr, nullptr);
            playLocked();
        }
        p = {m_connection, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(m_connection, buffer, sizeof buffer, 0);
            std::lock_guard lock(m_mutex);
            // A zero or failed `recv` means the client has closed. Waiters in `waitForClientClose`
            // are woken.
            if (n <= 0) {
                ::shutdown(m_connection, SHUT_RDWR);
                m_clientClosed = true;
                m_changed.notify_all();
                return;
            }
            m_received.append(buffer, n);
            playLocked();
            m_changed.notify_all();
        }
    }

    QList<Step> m_script;
    qsizetype m_step = 0;
    // Where the next step's search begins, so bytes matched by one step are not matched again.
    qsizetype m_matchedUpTo = 0;
    int m_listener = -1;
    int m_connection = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_received;
    bool m_clientClosed = false;
    std::thread m_thread;
};

// A server that agrees to everything and runs 19200,e,7,2 as asked; `afterAnswers` rides in the
// same write as the last answer.
QList<ScriptedPeer::Step> agreeingServer(const QByteArray &afterAnswers = {},
                                         const QByteArray &greeting = kBinaryBothWays)
{
    // The greeting with DO COM-PORT goes out on accept. All five answers go out after the last
    // setting request, in request order.
    return {{{}, greeting + kDoComPort},
            {kLastSettingRequest, joined(kAnswers19200e72) + afterAnswers}};
}

// A server that agrees to COM-PORT, then asks for BINARY and withdraws it without end (each of
// which wants an answer) and reads nothing: `sent` tells how much it got out.
class FloodingPeer
{
public:
    FloodingPeer()
    {
        // The small receive buffer fills quickly with the client's replies, so the client's sends
        // block sooner.
        m_listener = listenOnLoopback(&m_port, 4096); // fills sooner, so the flood is short
        m_thread = std::thread([this] { run(); });
    }
    ~FloodingPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    QString address() const { return addressOf(m_port); }
    qint64 sent() const { return m_sent; }

private:
    void run()
    {
        pollfd p{m_listener, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 20) <= 0) {
        }
        if (m_stop)
            return;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        QByteArray flood = kDoComPort;
        for (int i = 0; i < 4096; ++i)
            flood += bytes({kIac, kWill, 0, kIac, kWont, 0});
        p = {connection, POLLOUT, 0};
        while (!m_stop) {
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::send(connection, flood.constData(), size_t(flood.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0)
                m_sent += n;
            // After the first write only the pairs repeat, since COM-PORT is agreed just once.
            flood = bytes({kIac, kWill, 0, kIac, kWont, 0}).repeated(4096);
        }
        ::close(connection);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// Counts every call to the test resolvers, so a test can show that no lookup happened.
std::atomic<int> g_namesAsked{0};

// Knows no names: it returns no addresses, with a lookup error text.
HostLookupResult unknownName(const QString &, quint16)
{
    ++g_namesAsked;
    return {{}, QStringLiteral("Name or service not known")};
}

// A resolver that takes far longer than anyone waits, then knows the name.
HostLookupResult slowName(const QString &, quint16 port)
{
    ++g_namesAsked;
    std::this_thread::sleep_for(std::chrono::seconds(4));
    return HostLookup::find(QStringLiteral("127.0.0.1"), port, {});
}

// Deadlines of the port in seconds. `kHasty` gives a 0.25 s negotiation and a close of up to 1 s,
// and `kVeryPatient` makes a failure that comes soon stand out against 20 s.
const Rfc2217Timing kPatient{3, 3, 3, 3};
const Rfc2217Timing kHasty{1, 0.25, 0.25, 1};
const Rfc2217Timing kVeryPatient{20, 20, 20, 20};

// Our port with COM1 naming the peer, set to 19200,e,7,2 and still closed.
struct ClientPort
{
    // Declared before `port`, which holds the directory and the pump, so both outlive it.
    FixedPorts directory;
    NullEventPump pump;
    Rfc2217Port port;
    explicit ClientPort(const QString &address, Rfc2217Timing timing = kPatient)
        : directory(address)
        , port(directory, pump, timing)
    {
        port.setCommPort(1);
        port.setSettings(QStringLiteral("19200,e,7,2"));
    }
};

QString pythonWithSerial()
{
    // /usr/bin/python3 is tried first, then the python3 found on PATH.
    QStringList candidates = {QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates.append(onPath);
    for (const QString &python : candidates) {
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        // A python counts only if importing `serial.rfc2217` ends normally with exit code 0 within
        // 10 s.
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import serial.rfc2217")});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return python;
    }
    // Empty when no candidate has pyserial, and the test is then skipped.
    return {};
}

void stop(QProcess &process)
{
    // Closing stdin and terminating asks the process to end. It is killed only if it has not ended
    // within 3 s.
    process.closeWriteChannel();
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}

// tests/link/rfc2217_server.py in front of a loopback, on a free port.
class PythonServer
{
public:
    explicit PythonServer(const QString &python)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, {QStringLiteral(VARLO_RFC2217_SERVER)});
        // The script's first line must be "PORT <number>". Otherwise the port stays 0 and the test
        // fails with the printed lines.
        const QString first = nextLine();
        if (first.startsWith(QLatin1String("PORT ")))
            m_port = first.mid(5).toUShort();
    }
    ~PythonServer() { stop(m_process); }

    quint16 port() const { return m_port; }
    // Whether the server printed `expected` within five seconds; the lines it printed are kept.
    bool waitForLine(const QString &expected)
    {
        QString line;
        do {
            line = nextLine();
        } while (!line.isEmpty() && line != expected);
        return line == expected;
    }
    QString lines() const { return m_lines.join(QLatin1String(" | ")); }

private:
    QString nextLine()
    {
        QElapsedTimer timer;
        timer.start();
        // Waits in 100 ms slices, for at most 5 s in all.
        while (!m_process.canReadLine() && !timer.hasExpired(5000))
            m_process.waitForReadyRead(100);
        if (!m_process.canReadLine())
            return {};
        m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        return m_lines.last();
    }

    QProcess m_process;
    quint16 m_port = 0;
    QStringList m_lines;
};

// ser2net fronting a pseudo-terminal whose master we hold.
class Ser2net
{
public:
    // Empty when it runs, else why not.
    QString start()
    {
        try {
            // The pseudo-terminal's constructor reports failure by throwing `LinkError`.
            m_pty.emplace();
        } catch (const LinkError &) {
            return QStringLiteral("no pseudo-terminal");
        }
        // The slave is held open too, so that the line and its settings outlast each close by
        // the server.
        m_pty->holdSlave();
        // The server's `start` returns an empty string when ser2net runs, and otherwise the
        // reason.
        return m_server.emplace(m_pty->slavePath()).start();
    }

    QString address() const { return m_server->address(); }
    // Seen through the master: the termios of the pair's line.
    termios line() const { return m_pty->lineTermios(); }
    bool writeDevice(const QByteArray &bytes) { return m_pty->writeAll(bytes); }
    QByteArray readDevice(qsizetype count) { return readDescriptor(m_pty->master(), count, 5000); }

private:
    // Declared first, so that the server has gone when the terminal closes.
    std::optional<PseudoTerminal> m_pty;
    std::optional<Ser2netProcess> m_server;
};

// ser2net started, with COM1 naming it: what each test against it starts from. `skipped` says why
// ser2net could not start, empty when it runs.
struct Ser2netRig
{
    Ser2net ser2net;
    // Members are built in declaration order, so ser2net is started before `skipped` is read. When
    // it is skipped, the directory gets an empty address.
    QString skipped = ser2net.start();
    FixedPorts directory{skipped.isEmpty() ? ser2net.address() : QString()};
    NullEventPump pump;
};

} // namespace

class TestRfc2217Port : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void addressResolves();

    void openSetsTheLine();
    void answersInAnyOrderAmongNotifications();
    void refusedSetting_data();
    void refusedSetting();
    void deadlines_data();
    void deadlines();
    void oneRealDeadline();
    void windowEventsWhileOpenAndCloseWait();
    void openFailures_data();
    void openFailures();
    void connectionRefused();
    void nameNotResolved();
    void slowNameIsAbsentSoon();
    void windowEventsWhileANameResolves();
    void numericAddressesNeedNoResolver();
    void floodingServerThatDoesNotRead();
    void slotWithoutAddress();

    void dataBeforeTheAnswersIsDropped();
    void allBytesBothWaysInBinary();
    void crNulWithoutBinary();
    void notificationsAreSwallowed();
    void flowControlSuspendsSending();
    void receiveBufferIsCappedWithoutLoss();
    void serverClosesAnOpenPort();
    void closingEndsTheConnection();

    void pythonServer_data();
    void pythonServer();
    void ser2netSettings_data();
    void ser2netSettings();
    void ser2netData();
    void ser2netBusyPort();
};

void TestRfc2217Port::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Valid only with the rfc2217 scheme, a host, and a port from 1 to 65535. An IPv6 host is
    // written in brackets, and the brackets are left out of `host`.
    QTest::newRow("name") << "rfc2217://serial-box:2217" << true << "serial-box" << 2217;
    QTest::newRow("IPv4") << "rfc2217://192.168.0.10:4001" << true << "192.168.0.10" << 4001;
    QTest::newRow("IPv6") << "rfc2217://[::1]:7000" << true << "::1" << 7000;
    QTest::newRow("highest port") << "rfc2217://h:65535" << true << "h" << 65535;
    QTest::newRow("no port") << "rfc2217://serial-box" << false << "" << 0;
    QTest::newRow("port 0") << "rfc2217://serial-box:0" << false << "" << 0;
    QTest::newRow("port too high") << "rfc2217://serial-box:65536" << false << "" << 0;
    QTest::newRow("no host") << "rfc2217://:2217" << false << "" << 0;
    QTest::newRow("other scheme") << "telnet://serial-box:2217" << false << "" << 0;
    QTest::newRow("device path") << "/dev/ttyUSB0" << false << "" << 0;
    // A path, user info or a blank in the host makes the address invalid.
    QTest::newRow("path after the port") << "rfc2217://serial-box:2217/x" << false << "" << 0;
    QTest::newRow("user") << "rfc2217://me@serial-box:2217" << false << "" << 0;
    QTest::newRow("blank in host") << "rfc2217://serial box:2217" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TestRfc2217Port::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    // The true/false check and the parser must agree on every row.
    QCOMPARE(isRfc2217Address(text), valid);
    const std::optional<Rfc2217Address> address = parseRfc2217Address(text);
    QCOMPARE(address.has_value(), valid);
    if (valid) {
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
    }
}

void TestRfc2217Port::addressResolves()
{
    QVERIFY(rfc2217AddressResolves(QStringLiteral("rfc2217://127.0.0.1:2217")));
    QVERIFY(rfc2217AddressResolves(QStringLiteral("rfc2217://[::1]:2217")));
    QVERIFY(rfc2217AddressResolves(QStringLiteral("rfc2217://localhost:2217")));
    // With no port the address does not resolve, even for a known host.
    QVERIFY(!rfc2217AddressResolves(QStringLiteral("rfc2217://localhost")));
    // The seam replaces the resolver while it lives, so the name cannot be found.
    const ResolverSeam seam(unknownName);
    QVERIFY(!rfc2217AddressResolves(QStringLiteral("rfc2217://serial-box:2217")));
}

void TestRfc2217Port::openSetsTheLine()
{
    ScriptedPeer peer(agreeingServer());
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(client.port.portOpen());
    // The settings, then DTR and RTS on, must arrive as one run in this order.
    QVERIFY(peer.waitForReceived(kRequests19200e72 + kDtrRtsOn));
    const QByteArray received = peer.received();
    // It asks for COM-PORT, and sets the line only once the server agreed.
    QVERIFY(received.startsWith(bytes({kIac, kWill, 44})));
    QVERIFY(received.contains(bytes({kIac, kWill, 0})));
    QVERIFY(received.contains(bytes({kIac, kDo, 0})));
    // The settings are asked for only once.
    QCOMPARE(received.count(kRequests19200e72), 1);
}

void TestRfc2217Port::answersInAnyOrderAmongNotifications()
{
    // Answers come in a different order than the requests, mixed with two notifications (107 and
    // 106) that are not answers.
    const QByteArray shuffled = sb({105, 1}) + sb({107, 0x30}) + sb({103, 3}) +
                                sb({101, 0, 0, 0x4B, 0}) + sb({106, 0}) + sb({104, 2}) +
                                sb({102, 7});
    ScriptedPeer peer({{{}, kDoComPort}, {kLastSettingRequest, shuffled}});
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(client.port.portOpen());
}

void TestRfc2217Port::refusedSetting_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("difference");

    // 0x2580 is 9600, where 0x4B00 (19200) was asked. Each description names the value the server
    // gave and the one asked for.
    QTest::newRow("speed") << 0 << sb({101, 0, 0, 0x25, 0x80}) << "velocidade 9600 em vez de 19200";
    QTest::newRow("data bits") << 1 << sb({102, 8}) << "bits de dados 8 em vez de 7";
    QTest::newRow("parity") << 2 << sb({103, 1}) << "paridade nenhuma em vez de par";
    QTest::newRow("stop bits") << 3 << sb({104, 1}) << "bits de parada 1 em vez de 2";
    QTest::newRow("flow control") << 4 << sb({105, 3})
                                  << "controle de fluxo RTS/CTS em vez de nenhum";
}

void TestRfc2217Port::refusedSetting()
{
    QFETCH(int, index);
    QFETCH(QByteArray, answer);
    QFETCH(QString, difference);
    QList<QByteArray> answers = kAnswers19200e72;
    // Only the answer at `index` changes, and the other four still agree.
    answers[index] = answer;
    ScriptedPeer peer({{{}, kDoComPort}, {kLastSettingRequest, joined(answers)}});
    ClientPort client(peer.address());
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kNetworkSettingRefused);
    QVERIFY2(error->description().contains(difference), qPrintable(error->description()));
    // A refused setting leaves the port closed and the connection ended.
    QVERIFY(!client.port.portOpen());
    QVERIFY(peer.waitForClientClose());
}

void TestRfc2217Port::deadlines_data()
{
    QTest::addColumn<QList<ScriptedPeer::Step>>("script");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("peerHears");

    QTest::newRow("silent peer") << QList<ScriptedPeer::Step>{}
                                 << "não respondeu como servidor de porta serial" << QByteArray();
    // A server that offers another option and prints a login prompt: the client refuses it with
    // DONT and never gets COM-PORT.
    QTest::newRow("Telnet without COM-PORT")
        << QList<ScriptedPeer::Step>{{{}, bytes({kIac, kWill, 1}) + "login: "}}
        << "não respondeu como servidor de porta serial" << bytes({kIac, kDont, 1});
    QTest::newRow("no answer to the settings")
        << QList<ScriptedPeer::Step>{{{}, kDoComPort}} << "não confirmou a configuração serial"
        << kRequests19200e72;
    // Only the first four answers come, and flow control is left unanswered.
    QTest::newRow("flow control never answered")
        << QList<ScriptedPeer::Step>{{{}, kDoComPort},
                                     {kLastSettingRequest, joined(kAnswers19200e72.mid(0, 4))}}
        << "não confirmou a configuração serial" << QByteArray();
}

void TestRfc2217Port::deadlines()
{
    QFETCH(QList<ScriptedPeer::Step>, script);
    QFETCH(QString, description);
    QFETCH(QByteArray, peerHears);
    ScriptedPeer peer(script);
    // The hasty deadlines make each row fail within about a second.
    ClientPort client(peer.address(), kHasty);
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kNoRfc2217Answer);
    QVERIFY2(error->description().contains(description), qPrintable(error->description()));
    QVERIFY(!client.port.portOpen());
    QVERIFY(peer.waitForClientClose());
    QVERIFY(peer.received().contains(peerHears));
}

void TestRfc2217Port::oneRealDeadline()
{
    ScriptedPeer silent;
    // Default timing, whose negotiation deadline the description gives as 3 s.
    ClientPort client(silent.address(), Rfc2217Timing{});
    QElapsedTimer timer;
    timer.start();
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    const qint64 elapsed = timer.elapsed();
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kNoRfc2217Answer);
    QVERIFY2(error->description().contains(QStringLiteral(" em 3 s.")),
             qPrintable(error->description()));
    // At least the 3 s deadline, with a generous upper bound for slow machines.
    QVERIFY2(elapsed >= 2900 && elapsed < 15000, qPrintable(QString::number(elapsed)));
}

void TestRfc2217Port::windowEventsWhileOpenAndCloseWait()
{
    UnansweringServer server;
    FixedPorts directory(server.address());
    // `QtEventPump` handles this thread's events during the port's waits, which the ticker's times
    // show.
    QtEventPump pump;
    Rfc2217Port port(directory, pump, kHasty);
    port.setSettings(QStringLiteral("19200,e,7,2"));

    // A window's timer on this thread: its ticks show whether events are handled during the waits.
    QElapsedTimer clock;
    QList<qint64> ticks;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // Each tick records its time since the open started.
    connect(&ticker, &QTimer::timeout, this, [&] { ticks.append(clock.elapsed()); });
    ticker.start(20);
    clock.start();
    const std::optional<LinkError> error = linkErrorOf([&] { port.setPortOpen(true); });
    const qint64 ended = clock.elapsed();
    ticker.stop();

    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kNoRfc2217Answer);
    // The open waits 0.25 s for the negotiation, then its close up to 1 s for the server to let
    // go: the window's timer ticks in both.
    const qsizetype duringNegotiation =
        std::count_if(ticks.begin(), ticks.end(), [](qint64 t) { return t < 250; });
    const qsizetype duringHangUp =
        std::count_if(ticks.begin(), ticks.end(), [](qint64 t) { return t > 400; });
    // At 20 ms a tick, three ticks in 250 ms and ten after 400 ms show events handled in both
    // waits. The open ends after about 0.25 s + 1 s.
    QVERIFY2(duringNegotiation >= 3 && duringHangUp >= 10 && ended >= 1200,
             qPrintable(
                 QStringLiteral("%1 ticks, the open ended at %2 ms").arg(ticks.size()).arg(ended)));
}

void TestRfc2217Port::openFailures_data()
{
    QTest::addColumn<QList<ScriptedPeer::Step>>("script");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");

    QTest::newRow("COM-PORT refused")
        << QList<ScriptedPeer::Step>{{{}, bytes({kIac, kDont, 44})}} << LinkError::kNoRfc2217Answer
        << "recusou o controle da porta serial";
    QTest::newRow("port busy with another client")
        << QList<ScriptedPeer::Step>{{{}, kDoComPort + "Port already in use\r\n", true}}
        << LinkError::kPortInUse << "está sendo utilizada por outro cliente";
    QTest::newRow("server closes with a reason")
        << QList<ScriptedPeer::Step>{{{},
                                      kDoComPort +
                                          "Device open failure: Value or file not found\r\n",
                                      true}}
        << LinkError::kConnectionClosed
        << "encerrou a conexão: \"Device open failure: Value or file not found\"";
    QTest::newRow("server closes without a word")
        << QList<ScriptedPeer::Step>{{{}, {}, true}} << LinkError::kConnectionClosed
        << "encerrou a conexão.";
    QTest::newRow("server closes after agreeing")
        << QList<ScriptedPeer::Step>{{{}, kDoComPort}, {kLastSettingRequest, {}, true}}
        << LinkError::kConnectionClosed << "encerrou a conexão.";
}

// These failures are told apart at once, not at the end of a deadline.
void TestRfc2217Port::openFailures()
{
    QFETCH(QList<ScriptedPeer::Step>, script);
    QFETCH(int, number);
    QFETCH(QString, description);
    ScriptedPeer peer(script);
    // 20 s deadlines against a 10 s bound: each failure must be noticed as it happens.
    ClientPort client(peer.address(), kVeryPatient);
    QElapsedTimer timer;
    timer.start();
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(error);
    QCOMPARE(error->number(), number);
    QVERIFY2(error->description().contains(description), qPrintable(error->description()));
    QVERIFY(!client.port.portOpen());
}

void TestRfc2217Port::connectionRefused()
{
    // Nothing listens on this port, so the connect is refused.
    ClientPort client(addressOf(freePort()));
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kConnectionRefused);
    QVERIFY(!client.port.portOpen());
}

void TestRfc2217Port::nameNotResolved()
{
    const ResolverSeam seam(unknownName);
    ClientPort client(QStringLiteral("rfc2217://serial-box:2217"));
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kHostUnreachable);
    // The description quotes the name that could not be found.
    QVERIFY2(error->description().contains(QStringLiteral("\"serial-box\"")),
             qPrintable(error->description()));
}

// A name the resolver takes long over: the probe of the slots calls the slot absent within its
// short wait, the open fails by its connect deadline, and neither waits for the resolver.
void TestRfc2217Port::slowNameIsAbsentSoon()
{
    const ResolverSeam seam(slowName);
    const QString slot = QStringLiteral("rfc2217://slow-box:2217");
    QElapsedTimer timer;
    timer.start();
    // Both probes must return within 2 s together, though the resolver takes 4 s for each name.
    QVERIFY(!rfc2217AddressResolves(slot));
    QVERIFY(!rfc2217AddressResolves(slot));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));

    // A connect deadline of 0.5 s, so the open gives up long before the 4 s lookup ends.
    ClientPort client(slot, Rfc2217Timing{0.5, 3, 3, 3});
    timer.restart();
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kHostUnreachable);
}

// On the window thread, an open whose host name is slow to resolve sleeps through the pump: the
// window's timer ticks until the connect deadline ends the open.
void TestRfc2217Port::windowEventsWhileANameResolves()
{
    const ResolverSeam seam(slowName);
    FixedPorts directory(QStringLiteral("rfc2217://slow-window-box:2217"));
    QtEventPump pump;
    Rfc2217Port port(directory, pump, Rfc2217Timing{0.5, 3, 3, 3});
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    const std::optional<LinkError> error = linkErrorOf([&] { port.setPortOpen(true); });
    ticker.stop();

    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kHostUnreachable);
    // At 20 ms a tick, ten ticks mean events were handled for at least 200 ms of the 0.5 s wait.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void TestRfc2217Port::numericAddressesNeedNoResolver()
{
    const ResolverSeam seam(unknownName);
    // The counter is global, so its value before this test is the baseline.
    const int asked = g_namesAsked;
    ScriptedPeer peer(agreeingServer());
    ClientPort client(peer.address());
    // Numeric IPv4 and IPv6 hosts resolve without the resolver, which would fail.
    QVERIFY(rfc2217AddressResolves(peer.address()));
    QVERIFY(rfc2217AddressResolves(QStringLiteral("rfc2217://[::1]:2217")));
    client.port.setPortOpen(true);
    QVERIFY(client.port.portOpen());
    QCOMPARE(g_namesAsked.load(), asked);
}

// A server that floods requests and never reads: the open fails soon with a bounded queue, not
// at the end of its deadlines.
void TestRfc2217Port::floodingServerThatDoesNotRead()
{
    FloodingPeer peer;
    ClientPort client(peer.address(), kVeryPatient);
    QElapsedTimer timer;
    timer.start();
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kNoRfc2217Answer);
    // The description says the server is not reading.
    QVERIFY2(error->description().contains(QStringLiteral("não lê")),
             qPrintable(error->description()));
    QVERIFY(!client.port.portOpen());
}

void TestRfc2217Port::slotWithoutAddress()
{
    // A device path in the slot is not an RFC 2217 address, so nothing is connected.
    ClientPort client(QStringLiteral("/dev/ttyUSB0"));
    const std::optional<LinkError> error = linkErrorOf([&] { client.port.setPortOpen(true); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kNoSuchDevice);
}

void TestRfc2217Port::dataBeforeTheAnswersIsDropped()
{
    // A banner before the answers, and "junk" in the same write just before them.
    ScriptedPeer peer({{{}, kBinaryBothWays + kDoComPort + "banner\r\n"},
                       {kLastSettingRequest, "junk" + joined(kAnswers19200e72) + "ok"}});
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(waitForCount(client.port, 2));
    // Only the bytes after the last answer reach the input.
    QCOMPARE(client.port.input(), QByteArray("ok"));
}

void TestRfc2217Port::allBytesBothWaysInBinary()
{
    // The data comes after the answers, with 0xFF doubled. The client undoes the doubling, and CR
    // NUL and CR LF pass untouched in binary mode.
    ScriptedPeer peer(agreeingServer(escapedIac(allByteValuesAndTelnetPairs())));
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(waitForCount(client.port, int(allByteValuesAndTelnetPairs().size())));
    QCOMPARE(client.port.input(), allByteValuesAndTelnetPairs());

    client.port.setOutput(allByteValuesAndTelnetPairs());
    // The client's output must reach the peer with each 0xFF doubled.
    QVERIFY(peer.waitForReceived(escapedIac(allByteValuesAndTelnetPairs())));
}

void TestRfc2217Port::crNulWithoutBinary()
{
    // The server refuses BINARY both ways, so Telnet's CR rules apply.
    const QByteArray refuseBinary = bytes({kIac, kDont, 0, kIac, kWont, 0});
    ScriptedPeer peer(agreeingServer(QByteArray("a\r\0b\r\nc", 7), refuseBinary));
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(waitForCount(client.port, 6));
    // Seven bytes arrive and six are kept: CR NUL becomes CR, and CR LF stays.
    QCOMPARE(client.port.input(), QByteArray("a\rb\r\nc"));

    client.port.setOutput("a\rb\xff");
    // On the way out, CR gains a NUL and 0xFF is doubled.
    QVERIFY(peer.waitForReceived(QByteArray("a\r\0b\xff\xff", 6)));
}

void TestRfc2217Port::notificationsAreSwallowed()
{
    // Data is mixed with notifications 107 and 106, a signature (100), a flow-control
    // subnegotiation (105) and IAC NOP. Only "abcd" is data.
    const QByteArray mixed = "a" + sb({107, 0x30}) + "b" + sb({100, 's', 'i', 'g'}) + "c" +
                             bytes({kIac, kNop}) + sb({106, 0x60}) + sb({105, 8}) + "d";
    ScriptedPeer peer(agreeingServer(mixed));
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(waitForCount(client.port, 4));
    QCOMPARE(client.port.input(), QByteArray("abcd"));
}

void TestRfc2217Port::flowControlSuspendsSending()
{
    // Subnegotiation 108 comes with the answers and suspends sending.
    ScriptedPeer peer(agreeingServer(sb({108})));
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    client.port.setOutput("held");
    QThread::msleep(200);
    // 200 ms without the output reaching the peer shows it is held.
    QVERIFY(!peer.received().contains("held"));

    // Subnegotiation 109 resumes sending.
    peer.send(sb({109}));
    QElapsedTimer timer;
    timer.start();
    while (!peer.received().contains("held") && !timer.hasExpired(5000)) {
        // With a null pump nothing runs in the background. Polling the count lets the port read
        // the resume and send what it held.
        client.port.inBufferCount();
        QThread::msleep(1);
    }
    QVERIFY(peer.received().endsWith("held"));
}

void TestRfc2217Port::receiveBufferIsCappedWithoutLoss()
{
    QByteArray flood;
    // Values 0 to 250 only, so no byte is 0xFF and the data needs no escaping.
    for (int i = 0; i < 5000; ++i)
        flood.append(char(i % 251));
    ScriptedPeer peer(agreeingServer(flood));
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(waitForCount(client.port, SerialPort::kReceiveBufferSize));
    QThread::msleep(50);
    // After 50 ms more, the count is still at the cap: the rest waits outside the buffer instead
    // of being dropped.
    QCOMPARE(client.port.inBufferCount(), SerialPort::kReceiveBufferSize);
    QByteArray got = client.port.input();
    QVERIFY(waitForCount(client.port, int(flood.size() - got.size())));
    got += client.port.input();
    // The capped part plus the rest equals the flood, with no byte lost or reordered.
    QCOMPARE(got, flood);
}

void TestRfc2217Port::serverClosesAnOpenPort()
{
    ScriptedPeer peer(
        {{{}, kDoComPort}, {kLastSettingRequest, joined(kAnswers19200e72) + "xy", true}});
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    QVERIFY(waitForCount(client.port, 2));
    // Data that came before the close is still delivered.
    QCOMPARE(client.port.input(), QByteArray("xy"));

    std::optional<LinkError> error;
    QElapsedTimer timer;
    timer.start();
    while (!error && !timer.hasExpired(5000))
        error = linkErrorOf([&] { client.port.inBufferCount(); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kConnectionClosed);
    // Writing after the close fails with the same error.
    error = linkErrorOf([&] { client.port.setOutput("z"); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kConnectionClosed);
    // The operations' guarded close still works.
    QVERIFY(client.port.portOpen());
    client.port.setPortOpen(false);
    QVERIFY(!client.port.portOpen());
}

void TestRfc2217Port::closingEndsTheConnection()
{
    ScriptedPeer peer(agreeingServer());
    ClientPort client(peer.address());
    client.port.setPortOpen(true);
    client.port.setPortOpen(false);
    QVERIFY(!client.port.portOpen());
    // Closing the port ends the connection, which the peer sees as the client closing.
    QVERIFY(peer.waitForClientClose());
}

void TestRfc2217Port::pythonServer_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("state");

    // Each row pairs the settings with the state line the server prints once the line is set.
    QTest::newRow("19200,e,7,2") << "19200,e,7,2"
                                 << "STATE 19200 7 E 2 dtr=1 rts=1";
    QTest::newRow("1200,o,7,1") << "1200,o,7,1"
                                << "STATE 1200 7 O 1 dtr=1 rts=1";
    QTest::newRow("38400,n,8,2") << "38400,n,8,2"
                                 << "STATE 38400 8 N 2 dtr=1 rts=1";
}

// Against pyserial's server in front of a loopback: it learns the exact line, raises DTR and
// RTS, and echoes every byte value.
void TestRfc2217Port::pythonServer()
{
    QFETCH(QString, settings);
    QFETCH(QString, state);
    const QString python = pythonWithSerial();
    if (python.isEmpty())
        QSKIP("python3-serial is not installed (apt-get install python3-serial)");
    PythonServer server(python);
    // Port 0 means the server's first line was not a port. Its printed lines go into the failure
    // message.
    QVERIFY2(server.port() != 0, qPrintable(server.lines()));

    FixedPorts directory(addressOf(server.port()));
    NullEventPump pump;
    Rfc2217Port port(directory, pump, kPatient);
    port.setSettings(settings);
    port.setPortOpen(true);
    QVERIFY2(server.waitForLine(state), qPrintable(server.lines()));

    // The server loops the data back, so every byte value must come back unchanged.
    port.setOutput(allByteValuesAndTelnetPairs());
    QVERIFY(waitForCount(port, int(allByteValuesAndTelnetPairs().size())));
    QCOMPARE(port.input(), allByteValuesAndTelnetPairs());
    port.setPortOpen(false);
}

void TestRfc2217Port::ser2netSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<speed_t>("speed");
    QTest::addColumn<bool>("oddParity");
    QTest::addColumn<bool>("twoStopBits");

    // A pseudo-terminal keeps the speed, PARODD and CSTOPB; it always reads back CS8 without
    // PARENB, so data bits and parity enable are checked through the server's answers alone.
    QTest::newRow("19200,o,7,2") << "19200,o,7,2" << speed_t(B19200) << true << true;
    QTest::newRow("1200,e,7,1") << "1200,e,7,1" << speed_t(B1200) << false << false;
    QTest::newRow("38400,n,8,2") << "38400,n,8,2" << speed_t(B38400) << false << true;
}

void TestRfc2217Port::ser2netSettings()
{
    QFETCH(QString, settings);
    QFETCH(speed_t, speed);
    QFETCH(bool, oddParity);
    QFETCH(bool, twoStopBits);
    Ser2netRig rig;
    if (!rig.skipped.isEmpty())
        QSKIP(qPrintable(rig.skipped));
    // Each port opened against ser2net is closed at the end, so the next test can open the line.
    Rfc2217Port port(rig.directory, rig.pump, kPatient);
    port.setSettings(settings);
    port.setPortOpen(true);
    const termios line = rig.ser2net.line();
    QCOMPARE(cfgetospeed(&line), speed);
    QCOMPARE(cfgetispeed(&line), speed);
    QCOMPARE((line.c_cflag & PARODD) != 0, oddParity);
    QCOMPARE((line.c_cflag & CSTOPB) != 0, twoStopBits);
    port.setPortOpen(false);
}

void TestRfc2217Port::ser2netData()
{
    Ser2netRig rig;
    if (!rig.skipped.isEmpty())
        QSKIP(qPrintable(rig.skipped));
    Rfc2217Port port(rig.directory, rig.pump, kPatient);
    port.setPortOpen(true);

    port.setOutput(allByteValuesAndTelnetPairs());
    // What the port sends must reach the device end of the pseudo-terminal byte for byte, with
    // escaping undone by ser2net.
    QCOMPARE(rig.ser2net.readDevice(allByteValuesAndTelnetPairs().size()),
             allByteValuesAndTelnetPairs());
    // The reverse direction: bytes written at the device end must reach the port's input.
    QVERIFY(rig.ser2net.writeDevice(allByteValuesAndTelnetPairs()));
    QVERIFY(waitForCount(port, int(allByteValuesAndTelnetPairs().size())));
    QCOMPARE(port.input(), allByteValuesAndTelnetPairs());
    port.setPortOpen(false);
}

// ser2net tells a second client that the port is in use and hangs up; once the first client
// has closed, the port opens again at once, also after many quick cycles.
void TestRfc2217Port::ser2netBusyPort()
{
    Ser2netRig rig;
    if (!rig.skipped.isEmpty())
        QSKIP(qPrintable(rig.skipped));
    Rfc2217Port first(rig.directory, rig.pump, kPatient);
    Rfc2217Port second(rig.directory, rig.pump, kPatient);
    first.setPortOpen(true);
    const std::optional<LinkError> error = linkErrorOf([&] { second.setPortOpen(true); });
    QVERIFY(error);
    // The second client is refused while the first holds the port.
    QCOMPARE(error->number(), LinkError::kPortInUse);
    QVERIFY(!second.portOpen());

    first.setPortOpen(false);
    // Twenty quick open and close cycles; any failure to reopen would throw and end the test.
    for (int cycle = 0; cycle < 20; ++cycle) {
        second.setPortOpen(true);
        second.setPortOpen(false);
    }
}

QTEST_GUILESS_MAIN(TestRfc2217Port)
#include "tst_rfc2217_port.moc"
