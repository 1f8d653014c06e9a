// The simulator's RFC 2217 server in this process, against a TCP peer that writes its Telnet by
// hand: what it answers, what the device hears and at which settings, and how it treats clients.
#include "sim/rfc2217_server.h"
#include "tests/support/byte_values.h"
#include "tests/support/transcript_reader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QtEndian>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace sim;

namespace {

// Real time is bounded only with wide margins: an answer may take this long under load...
constexpr int kAnswerMs = 5000;
// ...and silence is checked by waiting this long, then asking for something that is answered.
constexpr int kSilenceMs = 300;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray escaped(const QByteArray &bytes)
{
    QByteArray out;
    for (char c : bytes) {
        out += c;
        if (quint8(c) == 0xFF)
            out += c;
    }
    return out;
}

// IAC SB COM-PORT payload IAC SE.
QByteArray comPort(const QByteArray &payload)
{
    return hex("FFFA2C") + escaped(payload) + hex("FFF0");
}

// The four commands that set a line such as "1200,o,7,1", or the server's answers to them.
QByteArray lineCommands(const QString &settings, quint8 offset = 0)
{
    const Line line = *Line::fromText(settings);
    char speed[4];
    qToBigEndian<quint32>(quint32(line.speed), speed);
    const quint8 parity = line.parity == 'n' ? 1 : line.parity == 'o' ? 2 : 3;
    const auto command = [offset](int code, int value) {
        return comPort(QByteArray(1, char(code + offset)) + char(value));
    };
    return comPort(char(1 + offset) + QByteArray(speed, 4)) + command(2, line.dataBits) +
           command(3, parity) + command(4, line.stopBits);
}

QByteArray lineAnswers(const QString &settings)
{
    return lineCommands(settings, 100);
}

// Purging both buffers, which is always answered the same; whatever the server answers before
// its answer to this was the answer to what came before.
const QByteArray kMarker = comPort(hex("0C03"));
const QByteArray kMarkerAnswer = comPort(hex("7003"));

const QByteArray kCommand = QByteArrayLiteral("\x22MleonZvlj");

// The device at `settings`, with `faults`, behind a server on a free loopback port.
struct Bench
{
    explicit Bench(const QString &settings = QStringLiteral("9600,n,8,1"),
                   const QStringList &faults = {})
        : device(Word::forLine(*Line::fromText(settings), false), faultsNamed(faults))
        , server(device)
    {
        transcript.open(QIODevice::ReadWrite);
        server.setTranscript(&transcript);
        listening = server.listen({QHostAddress(QHostAddress::LocalHost), 0});
    }

    static Faults faultsNamed(const QStringList &names)
    {
        Faults faults;
        for (const QString &name : names)
            faults.set(name);
        return faults;
    }

    quint16 port() const { return quint16(QUrl(server.address()).port()); }

    Traffic traffic() const { return trafficOf(parseTranscript(transcript.data())); }

    Device device;
    QBuffer transcript;
    Rfc2217Server server;
    bool listening = false;
};

// A client that writes raw bytes and keeps what the server sends, served by this thread's
// event loop while it waits.
class Peer
{
public:
    explicit Peer(const Bench &bench)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, bench.port());
        // A peer that failed to connect shows in what it then receives.
        static_cast<void>(QTest::qWaitFor(
            [this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kAnswerMs));
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // What came until it ends with `tail` (kAnswerMs at most), taken; the caller compares it.
    QByteArray receiveUntil(const QByteArray &tail)
    {
        static_cast<void>(QTest::qWaitFor([&] { return m_received.endsWith(tail); }, kAnswerMs));
        return std::exchange(m_received, {});
    }
    QByteArray receiveCount(qsizetype count)
    {
        static_cast<void>(QTest::qWaitFor([&] { return m_received.size() >= count; }, kAnswerMs));
        return std::exchange(m_received, {});
    }
    QByteArray receiveFor(int ms)
    {
        QTest::qWait(ms);
        return std::exchange(m_received, {});
    }
    // Leaves as our client does: says it is done, then waits until the server has let go.
    bool leave()
    {
        return ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR) == 0 && closedByServer();
    }
    bool closedByServer()
    {
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, kAnswerMs);
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// A hostile client on a thread of its own: it sends `pattern` over and over, up to `limit`
// bytes, and never reads; then it resets the connection with its answers unread. What it sent
// tells whether the server cut it off first.
class Flood
{
public:
    Flood(quint16 port, QByteArray pattern, qint64 limit)
        : m_thread([this, port, pattern = std::move(pattern), limit] { run(port, pattern, limit); })
    {}
    ~Flood() { m_thread.join(); }
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

    // Serves this thread's event loop (the server's) until the flood is over.
    bool finish()
    {
        return QTest::qWaitFor([this] { return m_done.load(); }, 60'000);
    }
    qint64 sent() const { return m_sent; }
    bool cutOff() const { return m_cutOff; }

private:
    void run(quint16 port, const QByteArray &pattern, qint64 limit)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            const timeval patience{10, 0}; // a server that neither reads nor drops us
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            while (m_sent < limit) {
                const ssize_t n =
                    ::send(fd, pattern.constData(), size_t(pattern.size()), MSG_NOSIGNAL);
                if (n <= 0) {
                    m_cutOff = true;
                    break;
                }
                m_sent += n;
            }
        }
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
        m_done = true;
    }

    std::atomic<qint64> m_sent = 0;
    std::atomic<bool> m_cutOff = false;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

// A pattern of negotiation that the server answers byte for byte: BINARY agreed and withdrawn.
QByteArray answeredNegotiation(int times)
{
    return hex("FFFB00 FFFC00").repeated(times);
}

} // namespace

class TestRfc2217Server : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void sequencesCutAnywhere();
    void exactSettings_data();
    void exactSettings();
    void settingsApplyToTheBytesAfterThem();
    void allByteValuesBothWays();
    void oneClientAtATime();
    void closesWhenTheClientDoes();
    void transmissionTimeAndSplitPause();
    void suspendHoldsTheDevicesData();
    void hangUp();
    void answersGoWithTheirClient();
    void lineBacklogIsBounded();
    void clientResetWithAnswersUnread();
    void clientThatNeverReadsIsDropped();
};

// What the server sends back for what a client sends, before its answer to the marker.
void TestRfc2217Server::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");

    // Negotiation: WILL FB, WONT FC, DO FD, DONT FE; BINARY 00, ECHO 01, SGA 03, COM-PORT 2C.
    QTest::newRow("our client's opening")
        << hex("FFFB2C FFFB00 FFFD00 FFFB03 FFFD03") << hex("FFFD2C FFFD00 FFFB00 FFFD03 FFFB03");
    QTest::newRow("pyserial's opening")
        << hex("FFFD01 FFFB03 FFFD03 FFFD2C FFFB2C") << hex("FFFC01 FFFD03 FFFB03 FFFB2C FFFD2C");
    QTest::newRow("other options refused") << hex("FFFB18 FFFD1F") << hex("FFFE18 FFFC1F");
    QTest::newRow("a refusal is not repeated")
        << hex("FFFD63 FFFD63 FFFB18 FFFB18 FFFD63") << hex("FFFC63 FFFE18");
    QTest::newRow("a request repeated is answered once") << hex("FFFB2C FFFB2C") << hex("FFFD2C");
    QTest::newRow("withdrawn") << hex("FFFB00 FFFC00 FFFD03 FFFE03")
                               << hex("FFFD00 FFFE00 FFFB03 FFFC03");
    QTest::newRow("withdrawal of what was never agreed") << hex("FFFC00 FFFE03") << QByteArray();
    QTest::newRow("NOP and GA") << hex("FFF1 FFF9") << QByteArray();
    QTest::newRow("subnegotiation cut by a command") << hex("FFFA2C0100 FFFB00") << hex("FFFD00");

    // COM-PORT commands, answered with the value in use.
    QTest::newRow("speed 1200") << comPort(hex("01000004B0")) << comPort(hex("65000004B0"));
    QTest::newRow("speed asked") << comPort(hex("0100000000")) << comPort(hex("6500002580"));
    QTest::newRow("speed with IAC bytes")
        << comPort(hex("010000FFFF")) << comPort(hex("650000FFFF"));
    QTest::newRow("data size 7") << comPort(hex("0207")) << comPort(hex("6607"));
    QTest::newRow("data size 9 refused") << comPort(hex("0209")) << comPort(hex("6608"));
    QTest::newRow("data size asked") << comPort(hex("0200")) << comPort(hex("6608"));
    QTest::newRow("parity odd") << comPort(hex("0302")) << comPort(hex("6702"));
    QTest::newRow("parity space") << comPort(hex("0305")) << comPort(hex("6705"));
    QTest::newRow("parity 6 refused") << comPort(hex("0306")) << comPort(hex("6701"));
    QTest::newRow("stop bits 2") << comPort(hex("0402")) << comPort(hex("6802"));
    QTest::newRow("stop bits 1.5 refused") << comPort(hex("0403")) << comPort(hex("6801"));
    QTest::newRow("no flow control") << comPort(hex("0501")) << comPort(hex("6901"));
    QTest::newRow("XON/XOFF refused") << comPort(hex("0502")) << comPort(hex("6901"));
    QTest::newRow("DTR asked, set, asked")
        << comPort(hex("0507")) + comPort(hex("0508")) + comPort(hex("0507"))
        << comPort(hex("6909")) + comPort(hex("6908")) + comPort(hex("6908"));
    QTest::newRow("RTS on") << comPort(hex("050B")) << comPort(hex("690B"));
    QTest::newRow("break on, asked") << comPort(hex("0505")) + comPort(hex("0504"))
                                     << comPort(hex("6905")) + comPort(hex("6905"));
    QTest::newRow("inbound flow asked") << comPort(hex("050D")) << comPort(hex("690E"));
    QTest::newRow("purge both") << comPort(hex("0C03")) << comPort(hex("7003"));
    QTest::newRow("line state mask") << comPort(hex("0A00")) << comPort(hex("6E00"));
    QTest::newRow("modem state mask") << comPort(hex("0BFF")) << comPort(hex("6FFF"));
    QTest::newRow("signature told once")
        << comPort(hex("00")) + comPort(hex("00")) << comPort(hex("64") + "varlo-sim");
    QTest::newRow("client's signature") << comPort(hex("00") + "our client") << QByteArray();
    QTest::newRow("speed of 3 bytes") << comPort(hex("01002580")) << QByteArray();
    QTest::newRow("unknown command") << comPort(hex("2001")) << QByteArray();
    QTest::newRow("another option's subnegotiation") << hex("FFFA1801FFF0") << QByteArray();
}

void TestRfc2217Server::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);

    Bench bench;
    QVERIFY(bench.listening);
    Peer peer(bench);
    peer.send(request + kMarker);
    QCOMPARE(peer.receiveUntil(kMarkerAnswer).toHex(' '), (answer + kMarkerAnswer).toHex(' '));
}

// A client's opening, line and probe, one byte per TCP segment: the same answers as in one.
void TestRfc2217Server::sequencesCutAnywhere()
{
    Bench bench(QStringLiteral("1200,o,7,1"));
    Peer peer(bench);
    const QByteArray opening = hex("FFFB2C FFFB00 FFFD00");
    const QByteArray request = opening + lineCommands("1200,o,7,1") + "U";
    for (char byte : request) {
        peer.send(QByteArray(1, byte));
        QTest::qWait(1);
    }
    QCOMPARE(peer.receiveUntil("U").toHex(' '),
             (hex("FFFD2C FFFD00 FFFB00") + lineAnswers("1200,o,7,1") + "U").toHex(' '));
}

void TestRfc2217Server::exactSettings_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("answered");

    QTest::newRow("same settings") << "9600,n,8,1"
                                   << "9600,n,8,1" << true;
    // A pseudo-terminal cannot tell these two apart; this line can.
    QTest::newRow("7 even is not 8 none") << "9600,n,8,1"
                                          << "9600,e,7,1" << false;
    QTest::newRow("8 none is not 7 even") << "9600,e,7,1"
                                          << "9600,n,8,1" << false;
    QTest::newRow("even for odd") << "1200,o,7,1"
                                  << "1200,e,7,1" << false;
    QTest::newRow("two stop bits") << "38400,n,8,1"
                                   << "38400,n,8,2" << false;
    QTest::newRow("other speed") << "4800,o,7,2"
                                 << "2400,o,7,2" << false;
    QTest::newRow("1200,o,7,1") << "1200,o,7,1"
                                << "1200,o,7,1" << true;
}

void TestRfc2217Server::exactSettings()
{
    QFETCH(QString, device);
    QFETCH(QString, host);
    QFETCH(bool, answered);

    Bench bench(device);
    Peer peer(bench);
    peer.send(lineCommands(host) + "U");
    const QByteArray acks = lineAnswers(host);
    if (answered) {
        QCOMPARE(peer.receiveUntil("U"), acks + "U");
        return;
    }
    QCOMPARE(peer.receiveFor(kSilenceMs), acks);
    peer.send(lineCommands(device) + "U");
    QCOMPARE(peer.receiveUntil("U"), lineAnswers(device) + "U");
    QCOMPARE(bench.traffic().hostSettings, (QStringList{host, device}));
}

// Bytes and settings in one segment: each byte goes at the settings in force where it stands.
void TestRfc2217Server::settingsApplyToTheBytesAfterThem()
{
    Bench bench(QStringLiteral("1200,o,7,1"));
    Peer peer(bench);
    peer.send(lineCommands("9600,n,8,1") + "U" + lineCommands("1200,o,7,1") + "U" +
              comPort(hex("0303")) + "U" + kMarker);
    peer.receiveUntil(kMarkerAnswer);
    QTest::qWait(kSilenceMs);

    const Traffic traffic = bench.traffic();
    QCOMPARE(traffic.host, QByteArray("UUU"));
    QCOMPARE(traffic.hostSettings, (QStringList{"9600,n,8,1", "1200,o,7,1", "1200,e,7,1"}));
    QCOMPARE(traffic.device, QByteArray("U"));
}

// The device echoes (fault echo): every value comes through, 0xFF doubled on the wire.
void TestRfc2217Server::allByteValuesBothWays()
{
    Bench bench(QStringLiteral("9600,n,8,1"), {"echo"});
    Peer peer(bench);
    peer.send(escaped(allByteValues()));
    QCOMPARE(peer.receiveCount(257).toHex(' '), escaped(allByteValues()).toHex(' '));
    QCOMPARE(bench.traffic().host, allByteValues());
    QCOMPARE(bench.traffic().device, allByteValues());
}

// A second client is told and closed; once the first leaves, the next one gets the port with
// the line back at 9600,n,8,1.
void TestRfc2217Server::oneClientAtATime()
{
    Bench bench;
    Peer first(bench);
    first.send(lineCommands("1200,n,8,1") + kMarker);
    first.receiveUntil(kMarkerAnswer);

    Peer second(bench);
    QVERIFY(second.closedByServer());
    QCOMPARE(second.receiveFor(0), QByteArray("Port already in use\r\n"));

    first.send("U" + kMarker);
    QCOMPARE(first.receiveUntil(kMarkerAnswer), kMarkerAnswer);
    QVERIFY(first.leave());

    Peer third(bench);
    third.send("U");
    QCOMPARE(third.receiveUntil("U"), QByteArray("U"));
    QCOMPARE(bench.traffic().hostSettings, (QStringList{"1200,n,8,1", "9600,n,8,1"}));
}

// The client's close waits for the server to let go; it must not wait long.
void TestRfc2217Server::closesWhenTheClientDoes()
{
    Bench bench;
    Peer peer(bench);
    peer.send(hex("FFFB2C"));
    peer.receiveUntil(hex("FFFD2C"));
    QVERIFY(peer.leave());

    Peer next(bench);
    next.send("U");
    QCOMPARE(next.receiveUntil("U"), QByteArray("U"));
}

// At 1200,o,7,1 a byte takes 1/120 s each way. The echo runs behind the command's ten bytes and
// is whole two byte times after them; 150 ms later comes the frame (split-answer).
void TestRfc2217Server::transmissionTimeAndSplitPause()
{
    Bench bench(QStringLiteral("1200,o,7,1"), {"split-answer"});
    Peer peer(bench);
    peer.send(lineCommands("1200,o,7,1") + kMarker);
    peer.receiveUntil(kMarkerAnswer);

    QElapsedTimer timer;
    timer.start();
    peer.send(kCommand);
    QCOMPARE(peer.receiveUntil(kCommand), kCommand);
    const double echo = double(timer.nsecsElapsed()) / 1e9;
    QCOMPARE(peer.receiveCount(4), hex("060A0804"));
    const double frame = double(timer.nsecsElapsed()) / 1e9;

    QVERIFY2(echo >= 12 / 120.0, qPrintable(QString::number(echo)));
    QVERIFY2(frame - echo >= 0.15, qPrintable(QString::number(frame - echo)));
}

void TestRfc2217Server::suspendHoldsTheDevicesData()
{
    Bench bench;
    Peer peer(bench);
    peer.send(comPort(hex("08")) + "U");
    QCOMPARE(peer.receiveFor(kSilenceMs), QByteArray());
    peer.send(comPort(hex("09")));
    QCOMPARE(peer.receiveUntil("U"), QByteArray("U"));
}

void TestRfc2217Server::hangUp()
{
    Bench bench(QStringLiteral("9600,n,8,1"), {"hang-up-after=2"});
    const quint16 port = bench.port();
    QSignalSpy hungUp(&bench.server, &Rfc2217Server::hungUp);
    Peer peer(bench);
    peer.send("U");
    QCOMPARE(peer.receiveUntil("U"), QByteArray("U"));
    peer.send("UU");
    QVERIFY(peer.closedByServer());
    QCOMPARE(hungUp.size(), 1);
    QCOMPARE(bench.traffic().host, QByteArray("UU"));

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(QTest::qWaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; },
                            kAnswerMs));
}

// A client sends two seconds of probes and leaves: the next one hears none of their answers.
void TestRfc2217Server::answersGoWithTheirClient()
{
    Bench bench;
    Peer first(bench);
    first.send(QByteArray(2000, 'U'));
    QVERIFY(first.receiveCount(1).startsWith("U"));
    QVERIFY(first.leave());

    Peer second(bench);
    second.send(kMarker);
    QCOMPARE(second.receiveUntil(kMarkerAnswer).toHex(' '), kMarkerAnswer.toHex(' '));
    QCOMPARE(second.receiveFor(kSilenceMs), QByteArray());
}

// Twenty seconds of probes in one go: the line takes what it can carry in a short while and loses
// the rest, so a probe soon after is answered at once, not behind the flood.
void TestRfc2217Server::lineBacklogIsBounded()
{
    Bench bench;
    Peer peer(bench);
    peer.send(QByteArray(20000, 'U'));
    const QByteArray flood = peer.receiveFor(int(DeviceEnd::kMaxAhead * 1000) + 1000);
    QVERIFY(!flood.isEmpty());
    QVERIFY2(flood.size() <= DeviceEnd::kMaxAhead * 960 + 100,
             qPrintable(QString::number(flood.size())));
    peer.send("U");
    QCOMPARE(peer.receiveFor(kSilenceMs), QByteArray("U"));
}

// The answers' write fails while the server still handles the client's bytes; the server goes
// on serving the next client.
void TestRfc2217Server::clientResetWithAnswersUnread()
{
    Bench bench;
    {
        Flood flood(bench.port(), answeredNegotiation(4096), 4 << 20);
        QVERIFY(flood.finish());
    }
    QTest::qWait(kSilenceMs);
    QVERIFY(bench.server.isListening());
    Peer next(bench);
    next.send("U");
    QCOMPARE(next.receiveUntil("U"), QByteArray("U"));
}

// However much a client that never reads makes the server answer, the server queues a bounded
// amount for it and then hangs up on it.
void TestRfc2217Server::clientThatNeverReadsIsDropped()
{
    Bench bench;
    constexpr qint64 kLimit = qint64(256) << 20;
    Flood flood(bench.port(), answeredNegotiation(4096), kLimit);
    QVERIFY(flood.finish());
    QVERIFY2(flood.cutOff(), qPrintable(QString::number(flood.sent())));
    QVERIFY(flood.sent() < kLimit);

    Peer next(bench);
    next.send("U");
    QCOMPARE(next.receiveUntil("U"), QByteArray("U"));
}

QTEST_GUILESS_MAIN(TestRfc2217Server)
#include "tst_rfc2217_server.moc"
