/*
 * Checks cli::SystemPortFacts against directory trees the test builds itself and against a live
 * pseudo-terminal, so results do not hang on the machine's own serial ports. Each slot builds its
 * own SystemPortFacts with chosen /dev, /sys and lock roots, then compares what consoles(),
 * byIdLink(), exists() and access() report. The write() helper makes parent directories before
 * writing, so a fake sysfs or lock path can be laid out in one call.
 */
#include "cli/port_facts.h"
#include "cli/system_port_facts.h"
#include "tests/support/pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Makes the parent directory first and succeeds only when every byte was written; an empty text
// gives an empty regular file, used below as an entry that is no device.
bool write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(text) == text.size();
}

} // namespace

// What the system's side of the port listing reads from /dev, /sys and /var/lock, on fake trees
// and on pseudo-terminals of its own.
class TestPortFacts : public QObject
{
    Q_OBJECT

private slots:
    void consolesFromSysfs();
    void byIdLinks();
    void presenceAndHolders();
};

void TestPortFacts::consolesFromSysfs()
{
    QTemporaryDir sys;
    // Without an active-console file under the sys root, no consoles are reported.
    const cli::SystemPortFacts none(u"/dev"_s, sys.path());
    QCOMPARE(none.consoles(), QStringList());
    QVERIFY(write(sys.filePath(u"class/tty/console/active"_s), "tty0 ttyS0\n"));
    // Console names are read from the sys tree and joined to the given dev root, not to the real
    // /dev; each space-separated name becomes one path, and the trailing newline adds none.
    const cli::SystemPortFacts facts(u"/devroot"_s, sys.path());
    QCOMPARE(facts.consoles(), (QStringList{u"/devroot/tty0"_s, u"/devroot/ttyS0"_s}));
}

void TestPortFacts::byIdLinks()
{
    QTemporaryDir dev;
    QVERIFY(write(dev.filePath(u"ttyUSB0"_s), {}));
    QVERIFY(write(dev.filePath(u"ttyUSB1"_s), {}));
    QVERIFY(QDir().mkpath(dev.filePath(u"serial/by-id"_s)));
    const QString link = dev.filePath(u"serial/by-id/usb-Maker_Cable_A1-if00-port0"_s);
    // A relative link from serial/by-id two levels up to ttyUSB1, so byIdLink must resolve the
    // link rather than compare its text.
    QVERIFY(QFile::link(u"../../ttyUSB1"_s, link));
    const cli::SystemPortFacts facts(dev.path());
    QCOMPARE(facts.byIdLink(dev.filePath(u"ttyUSB1"_s)), link);
    // A device that no link points at gets an empty string.
    QCOMPARE(facts.byIdLink(dev.filePath(u"ttyUSB0"_s)), QString());
}

void TestPortFacts::presenceAndHolders()
{
    QTemporaryDir lock;
    // Only the lock directory is fake; the pty lives under the real /dev, so exists() is checked
    // on a real character device.
    const cli::SystemPortFacts facts(u"/dev"_s, u"/sys"_s, lock.path());
    PseudoTerminal pty;
    QVERIFY(facts.exists(pty.slavePath()));
    QVERIFY(!facts.exists(lock.filePath(u"nothing"_s)));
    QVERIFY(write(lock.filePath(u"file"_s), {}));
    QVERIFY(!facts.exists(lock.filePath(u"file"_s))); // not a character device
    QCOMPARE(facts.access(pty.slavePath()), cli::PortAccess::Free);

    // Held through flock, through TIOCEXCL, through a lock file naming a live process; asking
    // changes none of them.
    const int other = open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(other >= 0);
    // Closed also when a check fails first.
    auto closeOther = qScopeGuard([other] { close(other); });
    // A non-blocking exclusive flock held on a second descriptor is enough for access() to report
    // InUse, and releasing it brings Free back.
    QCOMPARE(flock(other, LOCK_EX | LOCK_NB), 0);
    QCOMPARE(facts.access(pty.slavePath()), cli::PortAccess::InUse);
    QCOMPARE(flock(other, LOCK_UN), 0);
    QCOMPARE(facts.access(pty.slavePath()), cli::PortAccess::Free);

    // Exclusive mode set through the other descriptor also reads as InUse; TIOCGEXCL afterwards
    // shows that access() left the flag set.
    QCOMPARE(ioctl(other, TIOCEXCL), 0);
    QCOMPARE(facts.access(pty.slavePath()), cli::PortAccess::InUse);
    int exclusive = 0;
    QCOMPARE(ioctl(other, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 1);
    QCOMPARE(ioctl(other, TIOCNXCL), 0);
    // Exclusive mode is cleared first, then the guard is dismissed so the descriptor is closed
    // exactly once, by hand.
    closeOther.dismiss();
    close(other);

    // The lock file is LCK.. plus the device's base name and holds this test's own pid and a
    // newline, so the process it names is surely alive.
    const QString lockFile = lock.filePath(u"LCK.."_s + QFileInfo(pty.slavePath()).fileName());
    QVERIFY(write(lockFile, QByteArray::number(getpid()) + '\n'));
    QCOMPARE(facts.access(pty.slavePath()), cli::PortAccess::InUse);
}

QTEST_GUILESS_MAIN(TestPortFacts)
#include "tst_port_facts.moc"
