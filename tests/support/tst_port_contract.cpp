#include "device.h"
#include "event_pump.h"
#include "link_error.h"
#include "port_directory.h"
#include "posix_serial_port.h"
#include "rfc2217_port.h"
#include "simulated_port.h"
#include "virtual_clock.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

enum class Kind { Posix, Rfc2217, Simulated };

class NoPorts final : public PortDirectory
{
public:
    QString deviceName(int) const override { return QString(); }
    bool isPresent(int) const override { return false; }
};

class IdlePump final : public EventPump
{
public:
    void processEvents() override {}
};

// One implementation of the serial port with what it needs to exist.
struct Implementation
{
    explicit Implementation(Kind kind)
    {
        switch (kind) {
        case Kind::Posix:
            port = std::make_unique<PosixSerialPort>(ports, locks.path());
            break;
        case Kind::Rfc2217:
            port = std::make_unique<Rfc2217Port>(ports, pump);
            break;
        case Kind::Simulated:
            port = std::make_unique<sim::SimulatedPort>(clock, device);
            break;
        }
    }

    NoPorts ports;
    QTemporaryDir locks;
    IdlePump pump;
    VirtualClock clock;
    sim::Device device;
    std::unique_ptr<SerialPort> port;
};

} // namespace

Q_DECLARE_METATYPE(Kind)

// What every serial port implementation promises alike, each row run against each of them.
class TestPortContract : public QObject
{
    Q_OBJECT

private slots:
    void slotNumbers_data();
    void slotNumbers();
};

void TestPortContract::slotNumbers_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("taken");

    const std::pair<const char *, Kind> kinds[] = {
        {"termios", Kind::Posix}, {"rfc2217", Kind::Rfc2217}, {"simulated", Kind::Simulated}};
    const std::pair<int, bool> numbers[] = {
        {-1, false}, {0, false}, {1, true}, {kSlotCount, true}, {kSlotCount + 1, false}};
    for (const auto &[name, kind] : kinds)
        for (const auto &[number, taken] : numbers)
            QTest::addRow("%s COM%d", name, number) << kind << number << taken;
}

void TestPortContract::slotNumbers()
{
    QFETCH(Kind, kind);
    QFETCH(int, number);
    QFETCH(bool, taken);

    Implementation implementation(kind);
    SerialPort &port = *implementation.port;
    port.setCommPort(2);
    try {
        port.setCommPort(number);
        QVERIFY(taken);
        QCOMPARE(port.commPort(), number);
    } catch (const LinkError &error) {
        QVERIFY(!taken);
        QCOMPARE(error.number(), LinkError::kInvalidPortNumber);
        QCOMPARE(error.description(),
                 QStringLiteral("Número de porta inválido: %1. Use de 1 a 4.").arg(number));
        QCOMPARE(port.commPort(), 2); // a refused number leaves the slot as it was
    }
}

QTEST_GUILESS_MAIN(TestPortContract)
#include "tst_port_contract.moc"
