/*
 * Runs the varlo-sim program as a separate process, reached over a pty link or an RFC 2217
 * listener, and checks its answers in real time from the host side. RawPort sets up the pty with
 * termios and reads until the line goes quiet, TcpPeer acts as a bare TCP client, and runPyserial
 * drives a pyserial client script. SimProcess starts and stops the program, and the transcript it
 * writes is read back through readTranscript and trafficOf to compare what crossed the line and at
 * which settings. Other tests start the program with bad or clashing arguments and check its exit
 * code and messages.
 */
#include "link/clock.h"
#include "link/event_pump.h"
#include "link/link.h"
#include "link/port_directory.h"
#include "link/posix/posix_serial_port.h"
#include "link/protocol.h"
#include "link/waits.h"
#include "tests/support/byte_values.h"
#include "tests/support/descriptor_reads.h"
#include "tests/support/fixed_ports.h"
#include "tests/support/sim_process.h"
#include "tests/support/transcript_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The answer to kCommand at 9600,n,8,1 is kCommand echoed and then kFrame; after kWrite1200o71 and
// an ENQ, the device answers only at 1200,o,7,1.
const QByteArray kCommand = QByteArrayLiteral("\x22MleonZvlj");
const QByteArray kFrame = QByteArray::fromHex("06020B0F");
const QByteArray kAck = QByteArray::fromHex("06");
const QByteArray kEnq = QByteArray::fromHex("05");
const QByteArray kWrite1200o71 = QByteArray::fromHex("22500A0852");

// Real time is bounded only with wide margins: an answer may take this long under load...
constexpr int kAnswerMs = 5000;
// ...and an answer is over once the line has been quiet this long.
constexpr int kQuietMs = 100;
// Silence is checked by waiting this long, then asking again at the device's settings: a late
// answer would show up in front of the next one.
constexpr int kSilenceMs = 300;

// Maps 1200, 4800 and 9600 to their termios codes; any other value gets B38400.
speed_t speedCode(int speed)
{
    switch (speed) {
    case 1200:
        return B1200;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    default:
        return B38400;
    }
}

// A host's serial port in a few lines of termios: raw, with the settings of a text like
// "9600,n,8,1".
class RawPort
{
public:
    // Opens without blocking and without making the pty the controlling terminal; on failure m_fd
    // is -1, which isOpen reports and the destructor skips.
    explicit RawPort(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {}
    ~RawPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawPort(const RawPort &) = delete;
    RawPort &operator=(const RawPort &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool hungUp() const { return m_hungUp; }

    // Needs four comma fields, as in "1200,o,7,1". Starts from raw mode and clears size, parity
    // and stop flags, then sets CS7 only for "7" (CS8 otherwise), parity for anything but "n" (odd
    // for "o", even otherwise) and CSTOPB only for "2"; e.g. "1200,o,7,1" gives CS7|PARENB|PARODD
    // at B1200. Returns false if the attributes cannot be read or set.
    bool configure(const QString &settings)
    {
        const QStringList fields = settings.split(QLatin1Char(','));
        termios t{};
        if (tcgetattr(m_fd, &t) != 0)
            return false;
        cfmakeraw(&t);
        cfsetispeed(&t, speedCode(fields[0].toInt()));
        cfsetospeed(&t, speedCode(fields[0].toInt()));
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
        t.c_cflag |= CLOCAL | CREAD | (fields[2] == QLatin1String("7") ? CS7 : CS8);
        if (fields[1] != QLatin1String("n"))
            t.c_cflag |= PARENB | (fields[1] == QLatin1String("o") ? PARODD : 0);
        if (fields[3] == QLatin1String("2"))
            t.c_cflag |= CSTOPB;
        return tcsetattr(m_fd, TCSANOW, &t) == 0;
    }

    bool write(const QByteArray &bytes)
    {
        // A short write counts as a failure, just like an error.
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // What arrives from the first byte (awaited up to firstMs) until kQuietMs without one.
    QByteArray read(int firstMs = kAnswerMs)
    {
        QByteArray received;
        int wait = firstMs;
        // The first wait is firstMs and each later one kQuietMs; a poll timeout or error ends the
        // read with whatever has come so far.
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0)
                return received;
            char buffer[256];
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            // A zero-length or failed read after poll reported data is taken as the far end
            // closing, and m_hungUp stays set for hungUp to report.
            if (count <= 0) {
                m_hungUp = true;
                return received;
            }
            received.append(buffer, count);
            wait = kQuietMs;
        }
    }

    // Everything that arrives within `ms`, however busy the line.
    QByteArray readFor(int ms) { return readDescriptorFor(m_fd, ms); }

    QByteArray exchange(const QByteArray &message, int firstMs = kAnswerMs)
    {
        // A failed write yields a marker text, so a comparison with an expected answer fails and
        // shows the reason.
        return write(message) ? read(firstMs) : QByteArray("write failed");
    }

private:
    int m_fd;
    bool m_hungUp = false;
};

// A TCP peer of varlo-sim --listen that speaks no Telnet: it sends only bytes that need none,
// and takes the server's bytes as they come.
class TcpPeer
{
public:
    explicit TcpPeer(const QString &address)
    {
        const QUrl url(address);
        m_socket.connectToHost(url.host(), quint16(url.port()));
        m_socket.waitForConnected(kAnswerMs);
    }

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // What arrives from the first byte (awaited up to kAnswerMs) until kQuietMs without one.
    QByteArray exchange(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(kAnswerMs);
        QByteArray received;
        // Waits up to kAnswerMs for the first bytes, then kQuietMs for each later chunk; the final
        // readAll picks up bytes buffered when the last wait gave up.
        for (int wait = kAnswerMs; m_socket.waitForReadyRead(wait); wait = kQuietMs)
            received += m_socket.readAll();
        return received + m_socket.readAll();
    }

    // Everything until the server closes the connection (kAnswerMs at most); empty and still
    // connected if it does not.
    QByteArray readToClose()
    {
        QByteArray received;
        // Stops once the socket leaves the connected state or kAnswerMs pass with no data.
        while (m_socket.state() == QAbstractSocket::ConnectedState &&
               m_socket.waitForReadyRead(kAnswerMs))
            received += m_socket.readAll();
        return received + m_socket.readAll();
    }

private:
    QTcpSocket m_socket;
};

// A python3 that has pyserial, or empty.
QString pythonWithSerial()
{
    // /usr/bin/python3 is tried first, then the one on PATH, which may be the same file; the first
    // that can import serial.rfc2217 within kAnswerMs is returned.
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    if (const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        !onPath.isEmpty())
        candidates << onPath;
    for (const QString &python : candidates) {
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import serial.rfc2217")});
        if (probe.waitForFinished(kAnswerMs) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return python;
    }
    return {};
}

// tests/sim/rfc2217_client.py against `address`: its exit status, and its complaint if any.
std::pair<int, QString> runPyserial(const QString &python, const QString &address,
                                    const QStringList &steps)
{
    QProcess client;
    client.start(python, QStringList{QStringLiteral(VARLO_RFC2217_CLIENT), address} + steps);
    // The client gets up to 30 s; a hang or crash gives -1 with a note in place of its stderr.
    if (!client.waitForFinished(30000) || client.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("the client did not end")};
    return {client.exitCode(), QString::fromLocal8Bit(client.readAllStandardError()).trimmed()};
}

} // namespace

class TestVarloSim : public QObject
{
    Q_OBJECT

private slots:
    void answersAtItsSettingsOnly_data();
    void answersAtItsSettingsOnly();
    void writeMovesTheDevice();
    void hostPortReadsAndWrites();
    void splitAnswer();
    void noiseThenStream();
    void hangUp();
    void badArguments_data();
    void badArguments();
    void help();
    void refusesToReplaceAFile();

    void listensForOneClientAtATime();
    void hangUpOverTheNetwork();
    void listenOnABusyPort();
    void pyserialSettingsArriveExactly();
    void pyserialAllByteValues();
    void pyserialSeesARefusal();
};

void TestVarloSim::answersAtItsSettingsOnly_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("answered");

    QTest::newRow("same settings") << "9600,n,8,1"
                                   << "9600,n,8,1" << true;
    QTest::newRow("other speed") << "9600,n,8,1"
                                 << "4800,n,8,1" << false;
    QTest::newRow("two stop bits") << "9600,n,8,1"
                                   << "9600,n,8,2" << false;
    QTest::newRow("odd parity") << "9600,n,8,1"
                                << "9600,o,7,1" << false;
    // A pty keeps no data bits and no parity enable: 7,e looks like 8,n.
    QTest::newRow("7 even looks like 8 none") << "9600,n,8,1"
                                              << "9600,e,7,1" << true;
    QTest::newRow("1200,o,7,1 device") << "1200,o,7,1"
                                       << "1200,o,7,1" << true;
    QTest::newRow("even for odd") << "1200,o,7,1"
                                  << "1200,e,7,1" << false;
}

void TestVarloSim::answersAtItsSettingsOnly()
{
    QFETCH(QString, device);
    QFETCH(QString, host);
    QFETCH(bool, answered);

    // SimProcess starts the program on a pty: path() is the /dev node, and link() a symlink to it,
    // which the host opens.
    SimProcess sim({"--config", device});
    QVERIFY2(sim.path().startsWith("/dev/"), qPrintable(sim.path()));
    QCOMPARE(QFileInfo(sim.link()).symLinkTarget(), sim.path());

    RawPort port(sim.link());
    QVERIFY(port.isOpen());
    QVERIFY(port.configure(host));
    // On a match the probe is echoed and the command draws its echo followed by an ACK-led frame,
    // 14 bytes in all; otherwise the probe must stay unanswered, and a later probe at the device's
    // own settings must return exactly "U".
    if (answered) {
        QCOMPARE(port.exchange("U"), QByteArray("U"));
        const QByteArray answer = port.exchange(kCommand);
        QVERIFY2(answer.startsWith(kCommand + kAck) && answer.size() == 14, answer.toHex(' '));
    } else {
        QCOMPARE(port.exchange("U", kSilenceMs), QByteArray());
        QVERIFY(port.configure(device));
        QCOMPARE(port.exchange("U"), QByteArray("U"));
    }
    QVERIFY(sim.stop());
}

void TestVarloSim::writeMovesTheDevice()
{
    SimProcess sim({"-v"}, SimProcess::Transport::Pty, SimProcess::Log::Kept);
    RawPort port(sim.link());
    QVERIFY(port.configure("9600,n,8,1"));

    // One command in two writes, as a host's bytes may come in two reads.
    QVERIFY(port.write(kCommand.left(4)));
    QTest::qWait(50);
    // The reply to the second half is the whole command echoed plus kFrame, so the two writes were
    // taken as one command.
    QCOMPARE(port.exchange(kCommand.mid(4)), kCommand + kFrame);
    // The write and the ENQ after it each get a lone ACK; from here on the device runs at
    // 1200,o,7,1.
    QCOMPARE(port.exchange(kWrite1200o71), kAck);
    QCOMPARE(port.exchange(kEnq), kAck);

    // The probe at the old settings goes unanswered; the one at 1200,o,7,1 is echoed.
    QCOMPARE(port.exchange("U", kSilenceMs), QByteArray());
    QVERIFY(port.configure("1200,o,7,1"));
    QCOMPARE(port.exchange("U"), QByteArray("U"));
    QVERIFY(sim.stop());
    // stop() must also remove the link, leaving neither a file nor a dangling symlink.
    QVERIFY(!QFileInfo::exists(sim.link()) && !QFileInfo(sim.link()).isSymLink());

    const Traffic traffic = trafficOf(readTranscript(sim.transcript()));
    // The host sent both probes, "UU", but the device echoed only one. The pty reports the host's
    // settings without data bits, and at 9600 without telling n from e, hence "?" and "n/e".
    QCOMPARE(traffic.host, kCommand + kWrite1200o71 + kEnq + "UU");
    QCOMPARE(traffic.device, kCommand + kFrame + kAck + kAck + "U");
    QCOMPARE(traffic.hostSettings.first(), QStringLiteral("9600,n/e,?,1"));
    QCOMPARE(traffic.hostSettings.last(), QStringLiteral("1200,o,?,1"));
    // The device's entry before the last is still at 9600,n,8,1; its last, the echo, is at
    // 1200,o,7,1.
    QCOMPARE(traffic.deviceSettings.at(traffic.deviceSettings.size() - 2),
             QStringLiteral("9600,n,8,1"));
    QCOMPARE(traffic.deviceSettings.last(), QStringLiteral("1200,o,7,1"));

    const QString log = QString::fromLocal8Bit(sim.process().readAllStandardError());
    // With -v the program logs each exchange on stderr, host side and device side, each with its
    // settings and the byte in hex.
    QVERIFY2(log.contains("host 1200,o,?,1: 55 | device 1200,o,7,1: 55"), qPrintable(log));
}

// The host's own port layer and receiver, in real time: the device is found, read and moved.
void TestVarloSim::hostPortReadsAndWrites()
{
    // Uses the host's own port layer: FixedPorts offers only the program's link, PosixSerialPort
    // opens it, and Link ties the port to the system clock with no event pump; openAt closes the
    // port before each change of settings.
    SimProcess sim({"--config", "19200,n,8,2", "--protocol", "stx"});
    FixedPorts slot(sim.link());
    PosixSerialPort port(slot, sim.dir());
    SystemClock clock;
    NullEventPump pump;
    const Link link{port, clock, pump};
    constexpr double kAnswerSeconds = kAnswerMs / 1000.0;
    const auto openAt = [&port](const QString &settings) {
        port.setPortOpen(false);
        port.setSettings(settings);
        port.setPortOpen(true);
    };

    openAt("9600,n,8,1");
    port.setOutput(wire::probe());
    // At 9600,n,8,1 the 19200,n,8,2 device stays silent, so the receiver reports a timeout after
    // kSilenceMs.
    QCOMPARE(RecebeResposta(link, kSilenceMs / 1000.0).status, kStatusTimeout);

    openAt("19200,n,8,2");
    port.setOutput(wire::probe());
    QVERIFY(wire::isProbeEcho(RecebeResposta(link, kAnswerSeconds)));
    port.setOutput(wire::programmingCommand());
    // Allows 0.3 s for the answer before the receiver is asked; the bytes read back must be the
    // format and speed bytes this test expects for the device.
    Espera(clock, 0.3);
    const Reply read = RecebeResposta(link, kAnswerSeconds);
    QCOMPARE(read.status, kStatusOk);
    const auto word = wire::readAnswer(read.text);
    QVERIFY(word && word->formatByte == 0x07 && word->speedByte == 0x0C);
    port.setOutput(wire::endCommand());

    port.setOutput(wire::programmingCommand());
    QCOMPARE(RecebeResposta(link, kAnswerSeconds).status, kStatusOk);
    Espera(clock, 0.3);
    // Called for its effect on the port; its result is not used.
    port.input();
    port.setOutput(wire::writeFrame(0x0A, 0x08));
    QVERIFY(wire::isAck(RecebeResposta(link, kAnswerSeconds).text));
    port.setOutput(wire::poll());
    QVERIFY(wire::isAck(RecebeResposta(link, kAnswerSeconds).text));

    // After the write and poll the device answers at 1200,o,7,1.
    openAt("1200,o,7,1");
    port.setOutput(wire::probe());
    QVERIFY(wire::isProbeEcho(RecebeResposta(link, kAnswerSeconds)));
    port.setPortOpen(false);
    QVERIFY(sim.stop());
}

void TestVarloSim::splitAnswer()
{
    // With both --fault options the answer comes in two parts: first the echo of kCommand, then a
    // frame that differs from kFrame only in its last byte.
    SimProcess sim({"--fault", "split-answer", "--fault", "bad-check"});
    RawPort port(sim.link());
    QVERIFY(port.configure("9600,n,8,1"));
    // The pause is longer than the reader's quiet time, so the answer comes in two reads.
    QCOMPARE(port.exchange(kCommand), kCommand);
    QCOMPARE(port.read(), QByteArray::fromHex("06020BF0"));
    // stop is given SIGINT here and must still report success.
    QVERIFY(sim.stop(SIGINT));
}

void TestVarloSim::noiseThenStream()
{
    SimProcess sim({"--fault", "noise", "--fault", "endless-stream"});
    RawPort port(sim.link());
    QVERIFY(port.configure("4800,n,8,1"));
    for (int i = 0; i < 5; ++i) {
        const QByteArray noise = port.exchange("U");
        // With noise at 4800,n,8,1, each probe draws between 1 and 4 bytes.
        QVERIFY2(noise.size() >= 1 && noise.size() <= 4, noise.toHex(' '));
    }

    // Paced from the probe's answer on: about 290 bytes in 300 ms at 9600 bit/s.
    QVERIFY(port.configure("9600,n,8,1"));
    QVERIFY(port.write("U"));
    // readFor collects for the full 300 ms instead of stopping at a quiet gap, since the stream
    // never pauses; it must open with the probe's echo and then the numbered lines, and the size
    // bounds are loose to allow for timing.
    const QByteArray stream = port.readFor(300);
    QVERIFY2(stream.startsWith("U00000\r00001\r00002\r"), stream.left(40).toHex(' '));
    QVERIFY2(stream.size() > 50 && stream.size() < 2000,
             qPrintable(QString::number(stream.size())));
    QVERIFY(sim.stop());
}

void TestVarloSim::hangUp()
{
    SimProcess sim({"--fault", "hang-up-after=2"});
    RawPort port(sim.link());
    QVERIFY(port.configure("9600,n,8,1"));
    QCOMPARE(port.exchange("U"), QByteArray("U"));
    // With hang-up-after=2 the first probe is answered, the second gets nothing, and the read sees
    // the far end close; the program then exits with 0 and removes its link.
    QCOMPARE(port.exchange("U"), QByteArray());
    QVERIFY(port.hungUp());
    QVERIFY(sim.process().waitForFinished(kAnswerMs));
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(!QFileInfo(sim.link()).isSymLink());
}

void TestVarloSim::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("no link") << QStringList{} << "--link";
    QTest::newRow("link without path") << QStringList{"--link"} << "link";
    QTest::newRow("unknown option") << QStringList{"--link", "x", "--bogus"} << "bogus";
    QTest::newRow("unknown fault") << QStringList{"--link", "x", "--fault", "loud"} << "loud";
    QTest::newRow("hang-up without count")
        << QStringList{"--link", "x", "--fault", "hang-up-after="} << "hang-up-after=";
    QTest::newRow("8 data bits, even")
        << QStringList{"--link", "x", "--config", "9600,e,8,1"} << "9600,e,8,1";
    QTest::newRow("other speed") << QStringList{"--link", "x", "--config", "115200,n,8,1"}
                                 << "115200,n,8,1";
    QTest::newRow("protocol") << QStringList{"--link", "x", "--protocol", "xml"} << "xml";
    QTest::newRow("stray argument") << QStringList{"--link", "x", "extra"} << "extra";
    QTest::newRow("link and listen")
        << QStringList{"--link", "x", "--listen", "rfc2217://127.0.0.1:0"} << "--listen";
    QTest::newRow("listen, other scheme")
        << QStringList{"--listen", "telnet://127.0.0.1:0"} << "telnet://127.0.0.1:0";
    QTest::newRow("listen, host name")
        << QStringList{"--listen", "rfc2217://varlo.example:0"} << "varlo.example";
    QTest::newRow("listen without port")
        << QStringList{"--listen", "rfc2217://127.0.0.1"} << "rfc2217://127.0.0.1";
}

void TestVarloSim::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);

    QTemporaryDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(VARLO_SIM_PATH), arguments);
    // Each bad set of arguments must end the program with code 2, print a message on stderr
    // starting "varlo-sim: " and naming the offending part, print nothing on stdout, and create no
    // link x in the working directory.
    QVERIFY(process.waitForFinished(kAnswerMs));
    QCOMPARE(process.exitCode(), 2);
    const QString message = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(message.startsWith("varlo-sim: ") && message.contains(complaint), qPrintable(message));
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("x")));
}

void TestVarloSim::help()
{
    QProcess process;
    process.start(QStringLiteral(VARLO_SIM_PATH), {"--help"});
    QVERIFY(process.waitForFinished(kAnswerMs));
    QCOMPARE(process.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The help text must name every option and every --fault value, including hang-up-after=N.
    for (const char *word :
         {"--link", "--listen", "--config", "--protocol", "--fault", "--transcript", "-v", "silent",
          "probe-only", "bad-check", "nak-write", "nak-enq", "no-enq-answer", "split-answer",
          "endless-stream", "noise", "echo", "hang-up-after=N"})
        QVERIFY2(text.contains(QLatin1String(word)), word);
}

void TestVarloSim::refusesToReplaceAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ttyVarlo");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();

    QProcess process;
    process.start(QStringLiteral(VARLO_SIM_PATH), {"--link", path});
    QVERIFY(process.waitForFinished(kAnswerMs));
    // A regular file already at the link path makes the program exit with 1 and name the path on
    // stderr, and the file keeps its contents.
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void TestVarloSim::listensForOneClientAtATime()
{
    SimProcess sim({}, SimProcess::Transport::Rfc2217);
    QVERIFY2(
        QRegularExpression("^rfc2217://127\\.0\\.0\\.1:[1-9][0-9]*$").match(sim.path()).hasMatch(),
        qPrintable(sim.path()));

    // The line starts at 9600,n,8,1, the device's own settings here.
    TcpPeer first(sim.path());
    QCOMPARE(first.exchange("U"), QByteArray("U"));
    TcpPeer second(sim.path());
    // While the first client is connected, a second one gets this line and is then disconnected;
    // the first one goes on being served.
    QCOMPARE(second.readToClose(), QByteArray("Port already in use\r\n"));
    QCOMPARE(first.exchange("U"), QByteArray("U"));
    QVERIFY(sim.stop());

    const Traffic traffic = trafficOf(readTranscript(sim.transcript()));
    // Only the first client's two probes reach the device, both at the starting settings.
    QCOMPARE(traffic.host, QByteArray("UU"));
    QCOMPARE(traffic.hostSettings, (QStringList{"9600,n,8,1", "9600,n,8,1"}));
    QCOMPARE(traffic.device, QByteArray("UU"));
}

void TestVarloSim::hangUpOverTheNetwork()
{
    SimProcess sim({"--fault", "hang-up-after=2"}, SimProcess::Transport::Rfc2217);
    TcpPeer peer(sim.path());
    QCOMPARE(peer.exchange("U"), QByteArray("U"));
    QCOMPARE(peer.exchange("U"), QByteArray());
    // After the hang-up the server closes the TCP connection, and the program exits with 0.
    QVERIFY(!peer.isConnected());
    QVERIFY(sim.process().waitForFinished(kAnswerMs));
    QCOMPARE(sim.process().exitCode(), 0);
}

void TestVarloSim::listenOnABusyPort()
{
    // A local port held by QTcpServer makes the program's listen fail: it exits with 1, writes an
    // error on stderr and prints nothing on stdout.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(holder.serverPort());

    QProcess process;
    process.start(QStringLiteral(VARLO_SIM_PATH), {"--listen", address});
    QVERIFY(process.waitForFinished(kAnswerMs));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).startsWith("varlo-sim: "));
}

// pyserial sets each line and waits until the server confirms every value; the transcript
// shows the exact settings each probe went at, and only the device's own was answered.
void TestVarloSim::pyserialSettingsArriveExactly()
{
    const QString python = pythonWithSerial();
    if (python.isEmpty())
        QSKIP("python3-serial is not installed (apt-get install python3-serial)");
    SimProcess sim({"--config", "1200,o,7,1"}, SimProcess::Transport::Rfc2217);

    // Each step sets a line and then sends 0x55, which is "U"; only the last line, the device's
    // own, draws an echo, which the closing expect step requires. Settings such as mark parity or
    // 115200 must still reach the server exactly as sent.
    const QStringList lines{"38400,e,7,2", "1200,n,8,1",   "1200,e,7,1",
                            "19200,m,5,2", "115200,s,6,1", "1200,o,7,1"};
    QStringList steps;
    for (const QString &line : lines)
        steps << line << "send:55";
    steps << "expect:55";
    const auto [status, complaint] = runPyserial(python, sim.path(), steps);
    QVERIFY2(status == 0, qPrintable(complaint));
    QVERIFY(sim.stop());

    const Traffic traffic = trafficOf(readTranscript(sim.transcript()));
    QCOMPARE(traffic.hostSettings, lines);
    QCOMPARE(traffic.device, QByteArray("U"));
    QCOMPARE(traffic.deviceSettings, QStringList{"1200,o,7,1"});
}

// The device echoes what it gets (fault echo), so every byte value crosses the server both ways,
// 0xFF doubled on the wire by each end.
void TestVarloSim::pyserialAllByteValues()
{
    const QString python = pythonWithSerial();
    if (python.isEmpty())
        QSKIP("python3-serial is not installed (apt-get install python3-serial)");
    SimProcess sim({"--fault", "echo"}, SimProcess::Transport::Rfc2217);

    // The hex text of allByteValues goes to the client both as what to send and as what it must
    // get back.
    const QString hex = QString::fromLatin1(allByteValues().toHex());
    const auto [status, complaint] =
        runPyserial(python, sim.path(), {"9600,n,8,1", "send:" + hex, "expect:" + hex});
    QVERIFY2(status == 0, qPrintable(complaint));
    QVERIFY(sim.stop());

    const Traffic traffic = trafficOf(readTranscript(sim.transcript()));
    QCOMPARE(traffic.host, allByteValues());
    QCOMPARE(traffic.device, allByteValues());
}

// A value the server's port cannot run comes back as the one in use, and pyserial says so.
void TestVarloSim::pyserialSeesARefusal()
{
    const QString python = pythonWithSerial();
    if (python.isEmpty())
        QSKIP("python3-serial is not installed (apt-get install python3-serial)");
    SimProcess sim({}, SimProcess::Transport::Rfc2217);

    // 1.5 stop bits are asked for; the client must exit with 1, and its complaint must name
    // stopsize.
    const auto [status, complaint] = runPyserial(python, sim.path(), {"9600,n,8,1.5"});
    QCOMPARE(status, 1);
    QVERIFY2(complaint.contains("stopsize"), qPrintable(complaint));
}

QTEST_GUILESS_MAIN(TestVarloSim)
#include "tst_varlo_sim.moc"
