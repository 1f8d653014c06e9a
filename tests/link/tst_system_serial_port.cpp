/*
 * Checks that the system port layer opens a local device or a network client for each slot, as its
 * directory names them. `directoryWith` builds a `SystemPortDirectory` from a made-up environment
 * naming COM1 and, if given, COM2. Each test makes a port with `makeSystemSerialPort` over that
 * directory and a `NullEventPump`. Local slots are checked against a pseudo-terminal; network
 * slots are checked through presence and the error a refused connection gives.
 */
#include "link/event_pump.h"
#include "link/link_error.h"
#include "link/rfc2217/host_lookup.h"
#include "link/system/system_port_directory.h"
#include "link/system/system_serial_port.h"
#include "tests/support/descriptor_reads.h"
#include "tests/support/link_errors.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/resolver_seam.h"

#include <QProcessEnvironment>
#include <QTest>

class TestSystemSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void localSlotOpensTheDevice();
    void networkSlotGoesToTheNetwork();
    void networkSlotPresence_data();
    void networkSlotPresence();
    void networkSlotWithUnknownName();
};

namespace {

// An empty `com2` leaves VARLO_COM2 out altogether, so the directory then holds COM1 alone.
SystemPortDirectory directoryWith(const QString &com1, const QString &com2 = QString())
{
    // A fresh environment starts empty, so none of the test process's own variables reach the
    // directory.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VARLO_COM1"), com1);
    if (!com2.isEmpty())
        environment.insert(QStringLiteral("VARLO_COM2"), com2);
    return SystemPortDirectory(environment);
}

} // namespace

void TestSystemSerialPort::localSlotOpensTheDevice()
{
    PseudoTerminal pty;
    const SystemPortDirectory ports = directoryWith(pty.slavePath());
    NullEventPump pump;
    const auto port = makeSystemSerialPort(ports, pump);
    port->setSettings(QStringLiteral("9600,n,8,1"));
    port->setPortOpen(true);
    QVERIFY(port->portOpen());
    port->setOutput("U");
    // The byte must come out on the master side, which shows the port really opened the device at
    // the slave path named for COM1.
    QCOMPARE(readDescriptor(pty.master(), 1, 5000), QByteArray("U"));
    port->setPortOpen(false);
    QVERIFY(!port->portOpen());
}

void TestSystemSerialPort::networkSlotGoesToTheNetwork()
{
    // Nothing listens on port 1: the network client's refusal shows the slot was not taken for a
    // device path.
    PseudoTerminal pty;
    const SystemPortDirectory ports =
        directoryWith(pty.slavePath(), QStringLiteral("rfc2217://127.0.0.1:1"));
    NullEventPump pump;
    const auto port = makeSystemSerialPort(ports, pump);
    port->setCommPort(2);
    // Slot 2 holds the network address, so the error must be the refused connection and not a
    // failure to open a file.
    QCOMPARE(linkErrorNumber([&] { port->setPortOpen(true); }), LinkError::kConnectionRefused);
    QVERIFY(!port->portOpen());

    // Going back to slot 1 after the failure must still open the pseudo-terminal, so a refused
    // open leaves the port usable.
    port->setCommPort(1);
    port->setPortOpen(true);
    QVERIFY(port->portOpen());
}

void TestSystemSerialPort::networkSlotPresence_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("present");
    QTest::newRow("loopback") << "rfc2217://127.0.0.1:2217" << true;
    QTest::newRow("localhost") << "rfc2217://localhost:2217" << true;
    // An address with no port number does not count as present.
    QTest::newRow("no port") << "rfc2217://127.0.0.1" << false;
}

void TestSystemSerialPort::networkSlotPresence()
{
    QFETCH(QString, address);
    QFETCH(bool, present);
    QCOMPARE(directoryWith(address).isPresent(1), present);
}

// Answered by a resolver of the test's: no name goes to the network.
void TestSystemSerialPort::networkSlotWithUnknownName()
{
    // Every lookup gets no addresses and an error text, so the host name cannot resolve and the
    // slot must read as absent.
    const ResolverSeam seam([](const QString &, quint16) {
        return HostLookupResult{{}, QStringLiteral("Name or service not known")};
    });
    QVERIFY(!directoryWith(QStringLiteral("rfc2217://serial-box:2217")).isPresent(1));
}

QTEST_GUILESS_MAIN(TestSystemSerialPort)
#include "tst_system_serial_port.moc"
