#include "link/event_pump.h"
#include "link/link_error.h"
#include "link/port_directory.h"
#include "link/posix/posix_serial_port.h"
#include "link/rfc2217/rfc2217_port.h"
#include "link/virtual_clock.h"
#include "sim/device.h"
#include "sim/simulated_port.h"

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

// Adds `row` once for each implementation, named after it.
template <typename Row> void addForEveryKind(const QString &name, const Row &row)
{
    const std::pair<const char *, Kind> kinds[] = {
        {"termios", Kind::Posix}, {"rfc2217", Kind::Rfc2217}, {"simulated", Kind::Simulated}};
    for (const auto &[kindName, kind] : kinds)
        row(QTest::addRow("%s %s", kindName, qPrintable(name)) << kind);
}

} // namespace

Q_DECLARE_METATYPE(Kind)

// What every serial port implementation promises alike, each row run against each of them.
class TestPortContract : public QObject
{
    Q_OBJECT

private slots:
    void slotNumbers_data();
    void slotNumbers();
    void settingsTexts_data();
    void settingsTexts();
};

void TestPortContract::slotNumbers_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("taken");

    const std::pair<int, bool> numbers[] = {
        {-1, false}, {0, false}, {1, true}, {kSlotCount, true}, {kSlotCount + 1, false}};
    for (const auto &[number, taken] : numbers)
        addForEveryKind(QStringLiteral("COM%1").arg(number),
                        [&](QTestData &data) { data << number << taken; });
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

void TestPortContract::settingsTexts_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("taken");

    const std::pair<const char *, bool> texts[] = {
        {"9600,n,8,1", true},  {"38400,o,7,2", true}, {"57600,n,8,1", false}, {"9600,x,8,1", false},
        {"9600,n,9,1", false}, {"9600,n,8,3", false}, {"9600,n,8", false},    {"", false},
    };
    for (const auto &[text, taken] : texts)
        addForEveryKind(QStringLiteral("\"%1\"").arg(QLatin1String(text)),
                        [&](QTestData &data) { data << QString::fromLatin1(text) << taken; });
}

void TestPortContract::settingsTexts()
{
    QFETCH(Kind, kind);
    QFETCH(QString, settings);
    QFETCH(bool, taken);

    Implementation implementation(kind);
    SerialPort &port = *implementation.port;
    port.setSettings(QStringLiteral("2400,e,7,1"));
    try {
        port.setSettings(settings);
        QVERIFY(taken);
        QCOMPARE(port.settings(), settings);
    } catch (const LinkError &error) {
        QVERIFY(!taken);
        QCOMPARE(error.number(), LinkError::kSettingNotSupported);
        QCOMPARE(error.description(),
                 QStringLiteral("Configuração serial inválida: \"%1\".").arg(settings));
        QCOMPARE(port.settings(), QStringLiteral("2400,e,7,1")); // a refused text changes nothing
    }
}

QTEST_GUILESS_MAIN(TestPortContract)
#include "tst_port_contract.moc"
