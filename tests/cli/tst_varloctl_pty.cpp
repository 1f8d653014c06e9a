#include "tests/support/become_nobody.h"
#include "tests/support/sim_process.h"
#include "tests/support/transcript_reader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Real time is bounded only with wide margins: a whole call may take this long under load.
constexpr int kCallMs = 120000;

struct Call
{
    int status = -1;
    QStringList lines;
    QByteArray err;
    double seconds = 0;
};

// Operator: an unprivileged user ("nobody") when the test runs as root, which passes by what
// would stop an operator.
enum class User { Current, Operator };

// Whether "nobody" may run varloctl from where it was built (not under a home closed to others).
bool nobodyCanRunVarloctl()
{
    const pid_t child = fork();
    if (child == 0) {
        const bool can = becomeNobody() && access(VARLOCTL_PATH, X_OK) == 0;
        _exit(can ? 0 : 1);
    }
    int status = 1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs varloctl with standard error on a pseudo-terminal when `terminal` (of `rows` lines, 0 for
// a terminal that does not say), on a pipe otherwise.
Call varloctl(const QStringList &arguments, bool terminal = false, int rows = 0,
              User user = User::Current)
{
    int master = -1;
    int slave = -1;
    QProcess process;
    if (terminal) {
        winsize size{};
        size.ws_row = ushort(rows);
        size.ws_col = ushort(rows == 0 ? 0 : 100);
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            qFatal("no pseudo-terminal");
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        process.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
    } else if (user == User::Operator && geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (!becomeNobody())
                _exit(126);
        });
    }
    Call call;
    // The terminal is drained while the call runs, so that a full one cannot hold it up.
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; master >= 0 && (n = read(master, buffer, sizeof buffer)) > 0;)
            call.err.append(buffer, n);
    };
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(VARLOCTL_PATH), arguments);
    if (slave >= 0)
        close(slave);
    while (!process.waitForFinished(20) && timer.elapsed() < kCallMs)
        drain();
    call.seconds = double(timer.nsecsElapsed()) / 1e9;
    drain();
    if (master >= 0)
        close(master);
    call.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    call.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (!terminal)
        call.err = process.readAllStandardError();
    return call;
}

} // namespace

// varloctl against simulated devices on pseudo-terminals, in real time. On a pty the device
// sees speed, stop bits and odd parity but no data bits: a device at x,n,8,y answers at the
// earlier candidate x,e,7,y, and still reports its own settings.
class TestVarloctlPty : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void fourDevicesReadSideBySide();
    void writeAllThenRead();
    void progressOnlyOnATerminal();
    void lineLeftByAnotherProgram();
    void killedReadLeavesNothingInTheWay();
    void repeatWithDevicesComingAndGoing();

private:
    // Devices at these settings ("9600,n,8,1 cr"), each behind a link of its own.
    bool serve(const QStringList &devices);
    QStringList portArguments() const;
    QString link(int i) const { return m_devices[size_t(i)]->link(); }

    std::vector<std::unique_ptr<SimProcess>> m_devices;
};

void TestVarloctlPty::cleanup()
{
    m_devices.clear();
}

bool TestVarloctlPty::serve(const QStringList &devices)
{
    for (const QString &device : devices) {
        const QStringList settingsAndProtocol = device.split(u' ');
        m_devices.push_back(std::make_unique<SimProcess>(QStringList{
            u"--config"_s, settingsAndProtocol[0], u"--protocol"_s, settingsAndProtocol[1]}));
        if (m_devices.back()->path().isEmpty())
            return false;
    }
    return true;
}

QStringList TestVarloctlPty::portArguments() const
{
    QStringList arguments;
    for (size_t i = 0; i < m_devices.size(); ++i)
        arguments << u"--port"_s << link(int(i));
    return arguments;
}

void TestVarloctlPty::fourDevicesReadSideBySide()
{
    QVERIFY(
        serve({u"2400,o,7,1 cr"_s, u"4800,n,8,2 stx"_s, u"9600,o,7,2 cr"_s, u"19200,n,8,1 stx"_s}));

    // The last device is the one found latest, at candidate 27 (19200,e,7,1).
    const Call one = varloctl({u"read"_s, u"--port"_s, link(3)});
    QCOMPARE(one.lines, QStringList{link(3) + u"\t19200,n,8,1\tstx"_s});

    const Call four = varloctl(QStringList{u"read"_s} + portArguments());
    QCOMPARE(four.status, 0);
    QCOMPARE(four.lines,
             (QStringList{link(0) + u"\t2400,o,7,1\tcr"_s, link(1) + u"\t4800,n,8,2\tstx"_s,
                          link(2) + u"\t9600,o,7,2\tcr"_s, link(3) + u"\t19200,n,8,1\tstx"_s}));
    QVERIFY2(four.seconds < 2 * one.seconds,
             qPrintable(u"four devices %1 s, one %2 s"_s.arg(four.seconds).arg(one.seconds)));
}

void TestVarloctlPty::writeAllThenRead()
{
    QVERIFY(
        serve({u"1200,o,7,1 cr"_s, u"1200,o,7,2 stx"_s, u"2400,n,8,1 cr"_s, u"38400,e,7,2 stx"_s}));

    const Call write = varloctl(QStringList{u"write"_s, u"--json"_s, u"--config"_s, u"4800,n,8,2"_s,
                                            u"--protocol"_s, u"stx"_s} +
                                portArguments());
    QCOMPARE(write.status, 0);
    QCOMPARE(write.lines.size(), 4);
    for (const QString &line : write.lines) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        QVERIFY2(object[u"written"_s].toBool(), qPrintable(line));
        QCOMPARE(object[u"settings"_s], u"4800,n,8,2"_s);
    }

    const Call read = varloctl(QStringList{u"read"_s} + portArguments());
    QCOMPARE(read.status, 0);
    QStringList expected;
    for (int i = 0; i < 4; ++i)
        expected << link(i) + u"\t4800,n,8,2\tstx"_s;
    QCOMPARE(read.lines, expected);
}

void TestVarloctlPty::progressOnlyOnATerminal()
{
    QVERIFY(serve({u"1200,o,7,2 cr"_s}));
    const QStringList read{u"read"_s, u"--port"_s, link(0)};
    const QString result = link(0) + u"\t1200,o,7,2\tcr"_s;

    const Call onTerminal = varloctl(read, true);
    QCOMPARE(onTerminal.lines, QStringList{result});
    const QString shown = QString::fromUtf8(onTerminal.err);
    QVERIFY2(shown.contains(link(0) + u"  reading: candidate 2 of 36"_s), qPrintable(shown));
    // The rows are taken away at the end: the result is on standard output alone.
    QVERIFY2(shown.endsWith(u"\x1b[0J"_s), qPrintable(shown));

    const Call quiet = varloctl(read + QStringList{u"--quiet"_s}, true);
    QCOMPARE(quiet.lines, QStringList{result});
    QCOMPARE(quiet.err, QByteArray());

    // Rows above the top of the terminal could not be rewritten.
    const Call tooShort = varloctl(read, true, 1);
    QCOMPARE(tooShort.lines, QStringList{result});
    QCOMPARE(tooShort.err, QByteArray());
    const Call tallEnough = varloctl(read, true, 2);
    QVERIFY(tallEnough.err.contains("reading: candidate 2 of 36"));

    const Call piped = varloctl(read);
    QCOMPARE(piped.lines, QStringList{result});
    QCOMPARE(piped.err, QByteArray());
}

// A plain serial script's search left the line at 38400 bit/s, 8 data bits, 2 stop bits: some
// candidates then change nothing that a pseudo-terminal keeps.
void TestVarloctlPty::lineLeftByAnotherProgram()
{
    m_devices.push_back(std::make_unique<SimProcess>(QStringList{u"--fault"_s, u"silent"_s}));
    QVERIFY(!m_devices.back()->path().isEmpty());
    QVERIFY(m_devices.back()->leaveLineAs(SimProcess::kLineLeftByAScript));

    const Call read = varloctl({u"read"_s, u"--port"_s, link(0)});
    QCOMPARE(read.lines, QStringList{link(0) + u"\tVarlo não conectado"_s});
    QCOMPARE(read.status, 1);
}

// A read killed in the middle of its search leaves the line at its candidate and cannot lift
// what it held; the next read, by an operator's own user, still finds the device.
void TestVarloctlPty::killedReadLeavesNothingInTheWay()
{
    QVERIFY(serve({u"38400,n,8,2 cr"_s}));
    const QString device = m_devices.back()->path(); // the link's folder is root's alone
    QVERIFY(QFile::setPermissions(device, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                              QFile::WriteOther));

    QProcess killed;
    killed.start(QStringLiteral(VARLOCTL_PATH), {u"read"_s, u"--port"_s, device});
    QVERIFY(killed.waitForStarted());
    QTest::qWait(1000); // about a third of the search
    ::kill(pid_t(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished());

    // Without a user to become, root's own read still meets the line the killed one left.
    const User user = nobodyCanRunVarloctl() ? User::Operator : User::Current;
    const Call read = varloctl({u"read"_s, u"--port"_s, device}, false, 0, user);
    QCOMPARE(read.lines, QStringList{device + u"\t38400,n,8,2\tcr"_s});
    QCOMPARE(read.status, 0);
}

namespace {

// The next line varloctl prints, or empty after `ms`.
QByteArray nextLine(QProcess &process, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < ms)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

} // namespace

// One device after another on one port, as at a bench: the port is a link that names each
// device's pseudo-terminal while the device is there and nothing in between (an adapter
// unplugged with its device).
void TestVarloctlPty::repeatWithDevicesComingAndGoing()
{
    QTemporaryDir dir;
    const QString port = dir.filePath(u"bench"_s);
    const QString wire = dir.filePath(u"wire.jsonl"_s);
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctl.start(QStringLiteral(VARLOCTL_PATH),
              {u"write"_s, u"--repeat"_s, u"--json"_s, u"--port"_s, port, u"--config"_s,
               u"4800,n,8,2"_s, u"--protocol"_s, u"stx"_s, u"--transcript"_s, wire});
    QVERIFY(ctl.waitForStarted());

    const QStringList devices{u"2400,o,7,1 cr"_s, u"19200,n,8,1 stx"_s};
    for (int i = 0; i < devices.size(); ++i) {
        const QStringList settingsAndProtocol = devices[i].split(u' ');
        SimProcess sim(
            {u"--config"_s, settingsAndProtocol[0], u"--protocol"_s, settingsAndProtocol[1]});
        QVERIFY(!sim.path().isEmpty());
        QVERIFY(QFile::link(sim.path(), port));
        const QByteArray line = nextLine(ctl, kCallMs);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QCOMPARE(object[u"device"_s], i + 1);
        QVERIFY2(object[u"written"_s].toBool(), line.constData());
        QCOMPARE(object[u"settings"_s], u"4800,n,8,2"_s);
        // Taken away: first the port, then the device.
        QVERIFY(QFile::remove(port));
        QVERIFY(sim.stop());
    }

    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(ctl.processId()), SIGINT);
    QVERIFY(ctl.waitForFinished(kCallMs));
    QVERIFY2(stopping.elapsed() < 10000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ctl.exitCode(), 0);
    QCOMPARE(QJsonDocument::fromJson(nextLine(ctl, 1000)).object(),
             (QJsonObject{{u"configured"_s, 2}, {u"failed"_s, 0}}));

    // The transcript holds both devices' exchanges: two write frames among the host's bytes.
    QVERIFY(QFileInfo(wire).isReadable());
    QCOMPARE(trafficOf(readTranscript(wire)).host.count("\x22P"), 2);
}

QTEST_GUILESS_MAIN(TestVarloctlPty)
#include "tst_varloctl_pty.moc"
