/*
 * Exercises PosixSerialPort with a pseudo-terminal's slave as the serial device. A FixedPorts
 * directory maps slots to paths, and each test has a temporary lock directory. The tests cover
 * byte transparency, settings reaching the line and coming back on close, exclusive holding
 * through flock, TIOCEXCL and lock files, the errors and texts of failed opens, hang-up, the
 * receive buffer limit, a stuck write, and a slot change. Checks that need an unprivileged user
 * run, under root, in a forked child that becomes nobody and reports its Outcome through a pipe.
 * The test skips when that cannot be done. Failures are observed as LinkError numbers and
 * descriptions.
 */
#include "link/clock.h"
#include "link/event_pump.h"
#include "link/link.h"
#include "link/link_error.h"
#include "link/port_directory.h"
#include "link/posix/posix_serial_port.h"
#include "link/virtual_clock.h"
#include "link/waits.h"
#include "ops/search.h"
#include "tests/support/become_nobody.h"
#include "tests/support/byte_values.h"
#include "tests/support/descriptor_reads.h"
#include "tests/support/fixed_ports.h"
#include "tests/support/link_errors.h"
#include "tests/support/port_waits.h"
#include "tests/support/pseudo_terminal.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Used where real bytes must cross the pseudo-terminal, so a slow machine waits rather than fails.
constexpr int kMarginMs = 5000; // real time allowed for bytes to cross a pseudo-terminal

// A port on slot 1 with a pseudo-terminal's master as the device, and a lock directory of its own.
struct Line
{
    // Members are built in this order and destroyed in reverse. The port therefore exists only
    // while its device, directory and lock directory do.
    PseudoTerminal pty;
    FixedPorts directory{{pty.slavePath()}};
    QTemporaryDir locks;
    PosixSerialPort port{directory, locks.path()};
};

// What an action raised, in a form that crosses from a child process: the number and description
// of its LinkError, number 0 when it raised none.
struct Outcome
{
    int number = 0;
    QString description;
};

Outcome outcomeOf(const std::function<void()> &action)
{
    // linkErrorOf gives the error the action raised, if any, and the Outcome keeps only its number
    // and text.
    const std::optional<LinkError> error = linkErrorOf(action);
    return error ? Outcome{error->number(), error->description()} : Outcome{};
}

Outcome openOutcome(const PortDirectory &directory, const QString &lockDirectory)
{
    // The port lives only inside the action, so each call starts from a new port.
    return outcomeOf([&] {
        PosixSerialPort port(directory, lockDirectory);
        port.setPortOpen(true);
    });
}

// Runs `action` as an unprivileged user: the test itself when it is not root, otherwise a child
// process that becomes nobody. Empty when root cannot drop its privileges here.
std::optional<Outcome> asUnprivileged(const std::function<Outcome()> &action)
{
    // Without root, nobody needs to be become, and the action runs in this process.
    if (geteuid() != 0)
        return action();
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        // The report stays empty when becomeNobody fails, which the parent reads as "cannot drop
        // privileges".
        QByteArray report;
        if (becomeNobody()) {
            const Outcome outcome = action();
            // Format "number\ndescription": the parent splits only at the first newline, so a
            // description may hold newlines of its own.
            report = QByteArray::number(outcome.number) + '\n' + outcome.description.toUtf8();
        }
        [[maybe_unused]] const ssize_t written =
            ::write(channel[1], report.constData(), size_t(report.size()));
        // _exit skips exit handlers and stdio flushing, which belong to the parent's copy of the
        // test.
        _exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char chunk[512];
    ssize_t n = 0;
    while ((n = ::read(channel[0], chunk, sizeof chunk)) > 0)
        report.append(chunk, n);
    ::close(channel[0]);
    waitpid(child, nullptr, 0);
    if (report.isEmpty())
        return std::nullopt;
    const qsizetype end = report.indexOf('\n');
    // For an action that raised nothing, the report is "0\n", giving number 0 and an empty
    // description.
    return Outcome{report.left(end).toInt(), QString::fromUtf8(report.mid(end + 1))};
}

Outcome plainOpen(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the terminal from
    // becoming the process's controlling terminal; errno is the outcome's number.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {errno, {}};
    ::close(fd);
    return {};
}

// True also when the slave has closed: the master then polls as hung up and reads nothing.
bool masterReceivesNothingMore(int master)
{
    pollfd ready{master, POLLIN, 0};
    char byte = 0;
    // Nothing ready within 50 ms, or a read that returns 0 or fails, counts as nothing; only one
    // byte actually read makes it false.
    return poll(&ready, 1, 50) == 0 || ::read(master, &byte, 1) <= 0;
}

QString describe(const termios &t)
{
    // Octal flags, both speeds and the control characters in hex make one string, so two snapshots
    // compare whole and a failure shows which part differs.
    return QStringLiteral("iflag %1 oflag %2 cflag %3 lflag %4 speed %5/%6 cc %7")
        .arg(t.c_iflag, 0, 8)
        .arg(t.c_oflag, 0, 8)
        .arg(t.c_cflag, 0, 8)
        .arg(t.c_lflag, 0, 8)
        .arg(cfgetispeed(&t))
        .arg(cfgetospeed(&t))
        .arg(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(t.c_cc), sizeof t.c_cc).toHex()));
}

// Settings another program could have left: cooked, echoing, with flow control, slow.
void setCookedLine(const PseudoTerminal &pty)
{
    termios t = pty.lineTermios();
    t.c_iflag |= IXON | IXOFF | ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    t.c_cflag |= CSTOPB | PARODD | CRTSCTS;
    t.c_lflag |= ICANON | ECHO | ISIG;
    cfsetspeed(&t, B600);
    // The flags set here are the ones lineSettingsReachTheLine expects gone after opening.
    tcsetattr(pty.master(), TCSANOW, &t);
}

pid_t deadProcess()
{
    // The child exits at once and is reaped, so its pid names a process that has ended.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Keeps writing to the device end until stopped (or a megabyte is out, so that a reception that
// never ends fails instead of hanging the test).
class EndlessSender
{
public:
    explicit EndlessSender(int master)
        : m_thread([this, master] {
            // Non-blocking writes let the loop see m_stop even while the pseudo-terminal is full.
            // A refused write sleeps 1 ms and tries again.
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
            const QByteArray chunk(512, 'x');
            qint64 total = 0;
            while (!m_stop && total < 1024 * 1024) {
                const ssize_t n = ::write(master, chunk.constData(), size_t(chunk.size()));
                if (n > 0)
                    total += n;
                else
                    usleep(1000);
            }
        })
    {}
    ~EndlessSender()
    {
        // m_stop is set before the join, or the thread would run until its megabyte was out.
        m_stop = true;
        m_thread.join();
    }

private:
    // Declared before m_thread so that it is initialised before the thread starts reading it.
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

// How another opener holds the device before the port tries it: not at all, by flock, or by
// TIOCEXCL.
enum Hold { NoHold, FlockHold, ExclusiveHold };

} // namespace

class TestPosixSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void allByteValuesPassBothWays();
    void lineSettingsReachTheLine_data();
    void lineSettingsReachTheLine();
    void originalSettingsComeBack_data();
    void originalSettingsComeBack();
    void portHeldElsewhere_data();
    void portHeldElsewhere();
    void weHoldThePortAlone();
    void killedHolderLeavesNothingBehind();
    void openFailures_data();
    void openFailures();
    void hangUpIsOneClearError_data();
    void hangUpIsOneClearError();
    void receiveBufferStopsAtItsSize();
    void endlessSenderStillEndsAReception();
    void stuckLineFailsTheWrite();
    void commPortChangeWaitsForTheNextOpening();
};

void TestPosixSerialPort::allByteValuesPassBothWays()
{
    Line line;
    line.port.setPortOpen(true);
    const QByteArray all = allByteValues();

    // Output must reach the master unchanged, and the master's bytes must reach input() unchanged,
    // after which the buffer count is back to 0.
    line.port.setOutput(all);
    QCOMPARE(readDescriptor(line.pty.master(), all.size(), kMarginMs), all);

    QVERIFY(line.pty.writeAll(all));
    QCOMPARE(inBufferCountReaching(line.port, all.size(), kMarginMs), all.size());
    QCOMPARE(line.port.input(), all);
    QCOMPARE(line.port.inBufferCount(), 0);
    QVERIFY(masterReceivesNothingMore(line.pty.master())); // no echo
}

void TestPosixSerialPort::lineSettingsReachTheLine_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<bool>("oddParity");

    QTest::newRow("1200,o,7,1") << "1200,o,7,1" << int(B1200) << false << true;
    QTest::newRow("2400,e,7,2") << "2400,e,7,2" << int(B2400) << true << false;
    QTest::newRow("4800,n,8,2") << "4800,n,8,2" << int(B4800) << true << false;
    QTest::newRow("9600,n,8,1") << "9600,n,8,1" << int(B9600) << false << false;
    QTest::newRow("19200,e,7,1") << "19200,e,7,1" << int(B19200) << false << false;
    QTest::newRow("38400,o,7,2") << "38400,o,7,2" << int(B38400) << true << true;
}

// A pseudo-terminal keeps no data bits or parity, so only the rest can be seen; 7 data bits and
// parity opening at all shows that what the device cannot take is no error.
void TestPosixSerialPort::lineSettingsReachTheLine()
{
    QFETCH(QString, settings);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);
    QFETCH(bool, oddParity);

    Line line;
    setCookedLine(line.pty);
    // Settings given while closed must be applied by the opening itself.
    line.port.setSettings(settings);
    line.port.setPortOpen(true);

    const termios seen = line.pty.lineTermios();
    QCOMPARE(int(cfgetospeed(&seen)), speed);
    QCOMPARE(int(cfgetispeed(&seen)), speed);
    QCOMPARE(bool(seen.c_cflag & CSTOPB), twoStopBits);
    QCOMPARE(bool(seen.c_cflag & PARODD), oddParity);
    // CLOCAL and CREAD set and CRTSCTS cleared: no modem lines or hardware flow control gate the
    // traffic.
    QCOMPARE(seen.c_cflag & (CRTSCTS | CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    // None of the cooked input, output or local processing that setCookedLine left may survive.
    QCOMPARE(seen.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    QCOMPARE(seen.c_oflag & OPOST, 0u);
    QCOMPARE(seen.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

void TestPosixSerialPort::originalSettingsComeBack_data()
{
    QTest::addColumn<bool>("destroyWhileOpen");
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed while open") << true;
}

void TestPosixSerialPort::originalSettingsComeBack()
{
    QFETCH(bool, destroyWhileOpen);

    PseudoTerminal pty;
    FixedPorts directory({pty.slavePath()});
    QTemporaryDir locks;
    setCookedLine(pty);
    const QString original = describe(pty.lineTermios());

    auto port = std::make_unique<PosixSerialPort>(directory, locks.path());
    port->setSettings(QStringLiteral("38400,n,8,1"));
    port->setPortOpen(true);
    // The opening must really change the line, or a restore that did nothing would pass.
    QVERIFY(describe(pty.lineTermios()) != original);
    // Both a plain close and destruction while open must bring the snapshot back.
    if (destroyWhileOpen)
        port.reset();
    else
        port->setPortOpen(false);
    QCOMPARE(describe(pty.lineTermios()), original);
}

void TestPosixSerialPort::portHeldElsewhere_data()
{
    QTest::addColumn<int>("hold");
    QTest::addColumn<QString>("lockName"); // NAME: the device's name
    QTest::addColumn<QByteArray>("lockText");
    QTest::addColumn<int>("number");

    // This process's own pid names a live process, so lock files holding it mark the port as held.
    const QByteArray live = QByteArray::number(getpid());
    const QByteArray dead = QByteArray::number(deadProcess());
    const QString own = QStringLiteral("LCK..NAME");

    QTest::newRow("flock") << int(FlockHold) << QString() << QByteArray() << LinkError::kPortInUse;
    QTest::newRow("TIOCEXCL") << int(ExclusiveHold) << QString() << QByteArray()
                              << LinkError::kPortInUse;
    QTest::newRow("lock file: pid, program, host")
        << int(NoHold) << own << live + "\nminicom\nbancada\n"
        << LinkError::kPortInUse;
    // The UUCP form: the pid right-justified in ten characters and a newline.
    QTest::newRow("lock file: UUCP") << int(NoHold) << own << live.rightJustified(10) + "\n"
                                     << LinkError::kPortInUse;
    // A lock file whose pid has ended is stale, and the open goes through with no error.
    QTest::newRow("stale lock file") << int(NoHold) << own << dead.rightJustified(10) + "\n" << 0;
    QTest::newRow("lock file without a number") << int(NoHold) << own << QByteArray("?\n") << 0;
    // A number past any pid cannot name a live process; the live pid after it must not be read as
    // the lock's owner.
    QTest::newRow("lock file with a number beyond any pid")
        << int(NoHold) << own << QByteArray("  9999999999") + live + "\n"
        << 0;
    // A lock file named for another device must not block this one.
    QTest::newRow("lock file of another device")
        << int(NoHold) << QStringLiteral("LCK..ttyUSB9") << live + "\n"
        << 0;
}

void TestPosixSerialPort::portHeldElsewhere()
{
    QFETCH(int, hold);
    QFETCH(QString, lockName);
    QFETCH(QByteArray, lockText);
    QFETCH(int, number);

    Line line;
    const QString path = line.pty.slavePath();
    if (!lockName.isEmpty()) {
        // NAME becomes the last part of the slave path, so /dev/pts/3 gives LCK..3.
        QFile lock(
            line.locks.filePath(lockName.replace(QLatin1String("NAME"), path.section(u'/', -1))));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(lockText);
    }
    int holder = -1;
    if (hold != NoHold) {
        holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(holder >= 0);
        // The holder must get its flock or TIOCEXCL, or the row would test nothing.
        QCOMPARE(hold == FlockHold ? flock(holder, LOCK_EX | LOCK_NB) : ioctl(holder, TIOCEXCL), 0);
    }
    // The holder closes on every way out, including a failed check or a skip.
    const auto closeHolder = qScopeGuard([holder] {
        if (holder >= 0)
            ::close(holder);
    });

    Outcome outcome;
    if (hold == ExclusiveHold) {
        // Root passes TIOCEXCL by, so another user must be the one refused.
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0666), 0);
        const auto unprivileged =
            asUnprivileged([&] { return openOutcome(line.directory, line.locks.path()); });
        if (!unprivileged)
            QSKIP("root cannot become an unprivileged user here");
        outcome = *unprivileged;
    } else {
        outcome = openOutcome(line.directory, line.locks.path());
    }
    QCOMPARE(outcome.number, number);
    // A port-in-use error must name the device it refers to.
    if (number == LinkError::kPortInUse)
        QVERIFY2(outcome.description.contains(path), qPrintable(outcome.description));
}

void TestPosixSerialPort::weHoldThePortAlone()
{
    Line line;
    const QString path = line.pty.slavePath();
    line.port.setPortOpen(true);

    PosixSerialPort second(line.directory, line.locks.path());
    // A second port on the same directory and lock directory is refused and stays closed.
    QCOMPARE(linkErrorNumber([&] { second.setPortOpen(true); }), LinkError::kPortInUse);
    QVERIFY(!second.portOpen());

    const int other = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(other >= 0);
    // A plain opener's flock is refused with EWOULDBLOCK while the port is open, so the port holds
    // an exclusive flock of its own.
    const int flocked = flock(other, LOCK_EX | LOCK_NB);
    const int flockError = errno;
    ::close(other);
    QCOMPARE(flocked, -1);
    QCOMPARE(flockError, EWOULDBLOCK);

    line.port.setOutput("x"); // the holder is undisturbed
    QCOMPARE(readDescriptor(line.pty.master(), 1, kMarginMs), QByteArray("x"));

    line.port.setPortOpen(false);
    // Once the first port closes, the second opens without error, so the close lifted the port's
    // locks.
    QCOMPARE(linkErrorNumber([&] { second.setPortOpen(true); }), 0);
    second.setPortOpen(false);

    QCOMPARE(chmod(QFile::encodeName(path).constData(), 0666), 0);
    // Run unprivileged, since root passes TIOCEXCL by: a plain open after the close shows no
    // exclusive mode was left on the device.
    const auto afterClose = asUnprivileged([&] { return plainOpen(path); });
    if (!afterClose)
        QSKIP("root cannot become an unprivileged user here");
    QCOMPARE(afterClose->number, 0);
}

// A holder killed while it had the port open can neither restore the line nor lift a lock: the
// line stays at its candidate, which a pseudo-terminal holds without data bits or parity.
void TestPosixSerialPort::killedHolderLeavesNothingBehind()
{
    Line line;
    // Opened to all users so that an unprivileged process can try the port after the kill.
    QCOMPARE(chmod(QFile::encodeName(line.pty.slavePath()).constData(), 0666), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // linkErrorOf swallows any error, so the child always reaches the kill, and no close or
        // destructor runs in it.
        linkErrorOf([&] {
            line.port.setSettings(QStringLiteral("38400,n,8,2"));
            line.port.setPortOpen(true);
        });
        raise(SIGKILL);
    }
    QVERIFY(holder > 0);
    int status = 0;
    QCOMPARE(waitpid(holder, &status, 0), holder);
    QVERIFY(WIFSIGNALED(status));
    const termios left = line.pty.lineTermios();
    // The line keeps the speed and two stop bits the killed holder set.
    QCOMPARE(int(cfgetospeed(&left)), int(B38400));
    QVERIFY(left.c_cflag & CSTOPB);

    // Every candidate setting is opened and closed in turn. Any lock the dead holder left must
    // refuse none of them.
    const auto openEveryCandidate = [&] {
        return outcomeOf([&] {
            PosixSerialPort port(line.directory, line.locks.path());
            for (const QString &settings : ops::candidateSettings()) {
                port.setSettings(settings);
                port.setPortOpen(true);
                port.setPortOpen(false);
            }
        });
    };
    // Root passes a left-over TIOCEXCL by; an operator's own user would not.
    const std::optional<Outcome> unprivileged = asUnprivileged(openEveryCandidate);
    // Without an unprivileged user, the same check runs in this process.
    const Outcome outcome = unprivileged ? *unprivileged : openEveryCandidate();
    QVERIFY2(outcome.number == 0, qPrintable(outcome.description));
}

void TestPosixSerialPort::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("hint");

    // Each hint is a text the description must contain.
    QTest::newRow("missing path") << "missing" << LinkError::kNoSuchDevice << "não existe";
    QTest::newRow("regular file") << "file" << LinkError::kNotASerialPort
                                  << "não é uma porta serial";
    QTest::newRow("device that is no terminal")
        << "null" << LinkError::kNotASerialPort << "não é uma porta serial";
    QTest::newRow("random source")
        << "random" << LinkError::kNotASerialPort << "não é uma porta serial";
    // path stays empty here, so the slot names no device.
    QTest::newRow("slot names nothing")
        << "nothing" << LinkError::kNoSerialPortFound << "VARLO_COM1=/dev/ttyUSB0";
    QTest::newRow("permission denied") << "denied" << LinkError::kPermissionDenied << "dialout";
}

void TestPosixSerialPort::openFailures()
{
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(QString, hint);

    PseudoTerminal pty;
    QTemporaryDir scratch;
    QString path;
    if (kind == QLatin1String("missing")) {
        path = scratch.filePath(QStringLiteral("ttyUSB7"));
    } else if (kind == QLatin1String("file")) {
        path = scratch.filePath(QStringLiteral("ttyUSB0"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("null")) {
        path = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("random")) {
        path = QStringLiteral("/dev/random");
    } else if (kind == QLatin1String("denied")) {
        path = pty.slavePath();
        // Mode 0 leaves the slave openable only by root, which passes permissions by; hence the
        // unprivileged run.
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0), 0);
    }
    const FixedPorts directory({path});

    std::optional<Outcome> outcome;
    if (kind == QLatin1String("denied")) {
        outcome = asUnprivileged([&] { return openOutcome(directory, scratch.path()); });
        if (!outcome)
            QSKIP("root passes file permissions by and cannot become an unprivileged user here");
    } else {
        outcome = openOutcome(directory, scratch.path());
    }
    // Beyond the number, the description must carry the row's hint and the path that failed.
    QCOMPARE(outcome->number, number);
    QVERIFY2(outcome->description.contains(hint), qPrintable(outcome->description));
    QVERIFY2(outcome->description.contains(path), qPrintable(outcome->description));
}

void TestPosixSerialPort::hangUpIsOneClearError_data()
{
    QTest::addColumn<bool>("bufferFull");
    QTest::newRow("idle line") << false;
    QTest::newRow("full receive buffer") << true;
}

void TestPosixSerialPort::hangUpIsOneClearError()
{
    QFETCH(bool, bufferFull);

    Line line;
    line.port.setPortOpen(true);
    if (bufferFull) {
        // 100 bytes beyond the receive buffer, so the buffer is full when the hang-up comes.
        QVERIFY(line.pty.writeAll(QByteArray(SerialPort::kReceiveBufferSize + 100, 'x')));
        QCOMPARE(inBufferCountReaching(line.port, SerialPort::kReceiveBufferSize, kMarginMs),
                 SerialPort::kReceiveBufferSize);
    }
    // Closing the master hangs up the slave under the open port.
    line.pty.closeMaster();

    // Each call raises the one error, whatever the port was doing.
    for (int call = 0; call < 3; ++call) {
        // The same error on every call shows that it does not change after the first report.
        const std::optional<LinkError> error = linkErrorOf([&] { line.port.inBufferCount(); });
        QVERIFY(error);
        QCOMPARE(error->number(), LinkError::kDeviceDisconnected);
        QVERIFY2(error->description().contains(QStringLiteral("desconectada")),
                 qPrintable(error->description()));
    }
    QCOMPARE(linkErrorNumber([&] { line.port.input(); }), LinkError::kDeviceDisconnected);
    QCOMPARE(linkErrorNumber([&] { line.port.setOutput("U"); }), LinkError::kDeviceDisconnected);

    // A reception on the dead line ends on its first poll, not at its time limit.
    VirtualClock clock;
    NullEventPump pump;
    const Link link{line.port, clock, pump};
    QCOMPARE(linkErrorNumber([&] { RecebeResposta(link, 1.0); }), LinkError::kDeviceDisconnected);
    // The virtual clock never moved, so the reception ended on its first poll.
    QCOMPARE(clock.elapsed(), 0.0);

    // Closing a port on a dead line raises nothing and leaves it closed.
    QCOMPARE(linkErrorNumber([&] { line.port.setPortOpen(false); }), 0);
    QVERIFY(!line.port.portOpen());
}

void TestPosixSerialPort::receiveBufferStopsAtItsSize()
{
    Line line;
    SystemClock clock;
    line.port.setPortOpen(true);
    QByteArray sent;
    // 6000 bytes in a pattern that repeats every 251 bytes, more than the buffer holds, so lost or
    // reordered bytes compare unequal.
    for (int i = 0; i < 6000; ++i)
        sent.append(char(i % 251));
    QVERIFY(line.pty.writeAll(sent));

    const int size = SerialPort::kReceiveBufferSize;
    QCOMPARE(inBufferCountReaching(line.port, size, kMarginMs), size);
    // A further 50 ms of real time gives more bytes the chance to arrive; the count must still
    // stay at the buffer size.
    Espera(clock, 0.05);
    QCOMPARE(line.port.inBufferCount(), size);
    // The buffer holds the first bytes sent, in order.
    QCOMPARE(line.port.input(), sent.left(size));
    // The rest waited in the system, none of it lost.
    QCOMPARE(inBufferCountReaching(line.port, int(sent.size()) - size, kMarginMs),
             int(sent.size()) - size);
    QCOMPARE(line.port.input(), sent.mid(size));
}

void TestPosixSerialPort::endlessSenderStillEndsAReception()
{
    Line line;
    SystemClock clock;
    NullEventPump pump;
    line.port.setPortOpen(true);

    Reply reply;
    {
        // The sender is destroyed at the end of this block, which stops its thread before the
        // reply is checked.
        EndlessSender sender(line.pty.master());
        reply = RecebeResposta(Link{line.port, clock, pump}, 1.0);
    }
    // A sender that never pauses still ends the reception once the buffer is full, with an OK
    // status.
    QCOMPARE(reply.text.size(), SerialPort::kReceiveBufferSize);
    QCOMPARE(reply.status, kStatusOk);
}

void TestPosixSerialPort::stuckLineFailsTheWrite()
{
    Line line; // the device end never reads
    line.port.setPortOpen(true);
    // 256 KiB to a master that never reads fills the pseudo-terminal. The write must end in
    // kIoFailure naming the slave, not block.
    const std::optional<LinkError> error =
        linkErrorOf([&] { line.port.setOutput(QByteArray(256 * 1024, 'x')); });
    QVERIFY(error);
    QCOMPARE(error->number(), LinkError::kIoFailure);
    QVERIFY2(error->description().contains(line.pty.slavePath()), qPrintable(error->description()));
    // The port still closes after the failed write.
    line.port.setPortOpen(false);
    QVERIFY(!line.port.portOpen());
}

void TestPosixSerialPort::commPortChangeWaitsForTheNextOpening()
{
    PseudoTerminal first;
    PseudoTerminal second;
    FixedPorts directory({first.slavePath(), second.slavePath()});
    QTemporaryDir locks;
    PosixSerialPort port(directory, locks.path());

    port.setPortOpen(true);
    // commPort reports slot 2 at once, yet the next output still goes to the first device.
    port.setCommPort(2);
    QCOMPARE(port.commPort(), 2);
    port.setOutput("1");
    QCOMPARE(readDescriptor(first.master(), 1, kMarginMs), QByteArray("1"));

    // Only a new opening moves the port to slot 2.
    port.setPortOpen(false);
    port.setPortOpen(true);
    port.setOutput("2");
    QCOMPARE(readDescriptor(second.master(), 1, kMarginMs), QByteArray("2"));
    // Nothing more reaches the first device once the port has moved.
    QVERIFY(masterReceivesNothingMore(first.master()));
}

QTEST_GUILESS_MAIN(TestPosixSerialPort)
#include "tst_posix_serial_port.moc"
