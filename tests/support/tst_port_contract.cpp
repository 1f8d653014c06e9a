#include "link/event_pump.h"
#include "link/link_error.h"
#include "link/port_directory.h"
#include "link/posix/posix_serial_port.h"
#include "link/rfc2217/rfc2217_port.h"
#include "link/virtual_clock.h"
#include "sim/device.h"
#include "sim/pty_link.h"
#include "sim/rfc2217_server.h"
#include "sim/simulated_port.h"
#include "tests/support/byte_values.h"
#include "tests/support/link_errors.h"
#include "tests/support/transcript_reader.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>

enum class Kind { Posix, Rfc2217, Simulated };
Q_DECLARE_METATYPE(Kind)

namespace {

// The simulated device's line in every test here; fast, so that a full receive buffer comes
// back well within the device's lead over the clock.
const QString kDeviceLine = QStringLiteral("38400,n,8,1");
const QString kOtherLine = QStringLiteral("19200,n,8,1");
// Time allowed, real or virtual, for what the device sends to reach the port.
constexpr double kPatience = 5.0;
constexpr double kStep = 0.005;

// Every slot names the one far end.
class OneFarEnd final : public PortDirectory
{
public:
    explicit OneFarEnd(QString name)
        : m_name(std::move(name))
    {}
    QString deviceName(int) const override { return m_name; }
    bool isPresent(int) const override { return !m_name.isEmpty(); }

private:
    QString m_name;
};

sim::Faults faults(int hangUpAfter = 0)
{
    sim::Faults faults;
    faults.echo = true;
    faults.hangUpAfter = hangUpAfter;
    return faults;
}

// One implementation of the serial port, still closed, with the simulated device at its far
// end: on a pseudo-terminal for the termios port, behind a serial device server on 127.0.0.1
// for the network port, and in virtual time for the simulated port. The device echoes every
// byte it takes at its own line, so what the port reads back shows what the device heard.
// The pseudo-terminal and the server run on this thread's event loop, which turns while the
// network port waits and while the test lets time pass.
class Implementation
{
public:
    explicit Implementation(Kind kind, const sim::Faults &deviceFaults = faults())
        : m_kind(kind)
        , m_device(sim::Word::forLine(*sim::Line::fromText(kDeviceLine), false), deviceFaults)
    {
        m_transcript.open(QIODevice::ReadWrite);
        switch (kind) {
        case Kind::Posix:
            m_pty.emplace(m_device);
            m_pty->setTranscript(&m_transcript);
            m_ports.emplace(m_pty->open(m_scratch.filePath(QStringLiteral("ttyVarlo")))
                                ? m_pty->slavePath()
                                : QString());
            m_port = std::make_unique<PosixSerialPort>(*m_ports, m_scratch.path());
            break;
        case Kind::Rfc2217:
            m_server.emplace(m_device);
            m_server->setTranscript(&m_transcript);
            m_ports.emplace(m_server->listen({QHostAddress(QHostAddress::LocalHost), 0})
                                ? m_server->address()
                                : QString());
            m_port = std::make_unique<Rfc2217Port>(*m_ports, m_pump);
            break;
        case Kind::Simulated:
            m_ports.emplace(QString());
            m_port = std::make_unique<sim::SimulatedPort>(m_clock, m_device);
            m_simulated = static_cast<sim::SimulatedPort *>(m_port.get());
            break;
        }
    }

    Implementation(const Implementation &) = delete;
    Implementation &operator=(const Implementation &) = delete;

    SerialPort &port() { return *m_port; }
    bool isVirtual() const { return m_kind == Kind::Simulated; }

    // The port, open at the device's line.
    SerialPort &openAtTheDeviceLine()
    {
        if (!isVirtual() && m_ports->deviceName(1).isEmpty())
            throw std::runtime_error("no pseudo-terminal or no loopback port for the device");
        m_port->setSettings(kDeviceLine);
        m_port->setPortOpen(true);
        return *m_port;
    }

    // Time passes, real or virtual, without a call to the port.
    void pass(double seconds)
    {
        if (isVirtual())
            m_clock.advance(seconds);
        else
            QTest::qWait(int(seconds * 1000));
    }

    // Polls the port as the receiver does until `count` bytes wait (or kPatience has passed);
    // the count it saw last.
    int countReaching(int count)
    {
        int seen = port().inBufferCount();
        for (double waited = 0; seen < count && waited < kPatience; waited += kStep) {
            pass(kStep);
            seen = port().inBufferCount();
        }
        return seen;
    }

    // Lets time pass until the device has sent `count` bytes in all, and a little longer for
    // the system to deliver them, without a call to the port. Virtual time needs no watching
    // (and its transcript would bring the line up to date, as a call to the port does).
    void passUntilDeviceSent(int count)
    {
        if (isVirtual()) {
            pass(0.1);
            return;
        }
        const auto sent = [this] {
            const QList<TranscriptEntry> entries = wire();
            return std::count_if(entries.begin(), entries.end(),
                                 [](const TranscriptEntry &entry) { return !entry.fromHost; });
        };
        for (double waited = 0; sent() < count && waited < kPatience; waited += kStep)
            pass(kStep);
        pass(0.05);
    }

    // The speed of each byte from the host, as the device saw it.
    QList<int> hostSpeeds()
    {
        QList<int> speeds;
        for (const TranscriptEntry &entry : wire())
            if (entry.fromHost)
                speeds << entry.settings.section(QLatin1Char(','), 0, 0).toInt();
        return speeds;
    }

private:
    // Every byte on the wire so far, as the device's end recorded it.
    QList<TranscriptEntry> wire()
    {
        if (!m_simulated)
            return parseTranscript(m_transcript.data());
        QList<TranscriptEntry> entries;
        for (const sim::TranscriptEntry &entry : m_simulated->transcript())
            entries.append({entry.at, entry.from == sim::TranscriptEntry::Host, char(entry.byte),
                            entry.settings, QString()});
        return entries;
    }

    Kind m_kind;
    sim::Device m_device;
    VirtualClock m_clock;
    QtEventPump m_pump;
    QTemporaryDir m_scratch;
    QBuffer m_transcript;
    std::optional<sim::PtyLink> m_pty;
    std::optional<sim::Rfc2217Server> m_server;
    std::optional<OneFarEnd> m_ports;
    std::unique_ptr<SerialPort> m_port;        // last, so that it closes while its far end is there
    sim::SimulatedPort *m_simulated = nullptr; // m_port, when it is the simulated one
};

void addKindColumn()
{
    QTest::addColumn<Kind>("kind");
}

Kind rowKind()
{
    QFETCH(Kind, kind);
    return kind;
}

// Adds a row for each implementation, named after it and `name`; `row` adds its other columns.
template <typename Row> void addForEveryKind(const QString &name, const Row &row)
{
    const std::pair<const char *, Kind> kinds[] = {
        {"termios", Kind::Posix}, {"rfc2217", Kind::Rfc2217}, {"simulated", Kind::Simulated}};
    for (const auto &[kindName, kind] : kinds) {
        const QString rowName = QStringList{QLatin1String(kindName), name}.join(u' ').trimmed();
        row(QTest::addRow("%s", qPrintable(rowName)) << kind);
    }
}

// A kind column with one row for each implementation, for tests that have no other column.
void addEveryKind()
{
    addKindColumn();
    addForEveryKind(QString(), [](QTestData &) {});
}

// Whether the open port's descriptor turns readable within kPatience, the far end's event loop
// turning meanwhile.
bool turnsReadable(Implementation &implementation)
{
    for (double waited = 0; waited < kPatience; waited += kStep) {
        pollfd ready{implementation.port().readableDescriptor(), POLLIN, 0};
        if (poll(&ready, 1, 0) > 0)
            return true;
        implementation.pass(kStep);
    }
    return false;
}

} // namespace

// What every serial port implementation promises alike, each row run against each of them.
class TestPortContract : public QObject
{
    Q_OBJECT

private slots:
    void slotNumbers_data();
    void slotNumbers();
    void settingsTexts_data();
    void settingsTexts();
    void closedPort_data();
    void closedPort();
    void openAndCloseTwice_data() { addEveryKind(); }
    void openAndCloseTwice();
    void allByteValuesPassUnchanged_data() { addEveryKind(); }
    void allByteValuesPassUnchanged();
    void countsWhatArrivedWhileNobodyPolled_data() { addEveryKind(); }
    void countsWhatArrivedWhileNobodyPolled();
    void nothingFromBeforeTheOpen_data() { addEveryKind(); }
    void nothingFromBeforeTheOpen();
    void settingsTakeEffectFromTheNextOpen_data() { addEveryKind(); }
    void settingsTakeEffectFromTheNextOpen();
    void slotChangeWhileOpen_data() { addEveryKind(); }
    void slotChangeWhileOpen();
    void receiveBufferIsCapped_data() { addEveryKind(); }
    void receiveBufferIsCapped();
    void hangUp_data();
    void hangUp();
};

void TestPortContract::slotNumbers_data()
{
    addKindColumn();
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
    QFETCH(int, number);
    QFETCH(bool, taken);

    Implementation implementation(rowKind());
    SerialPort &port = implementation.port();
    port.setCommPort(2);
    const std::optional<LinkError> error = linkErrorOf([&] { port.setCommPort(number); });
    if (taken) {
        QVERIFY(!error);
        QCOMPARE(port.commPort(), number);
    } else {
        QVERIFY(error);
        QCOMPARE(error->number(), LinkError::kInvalidPortNumber);
        QCOMPARE(error->description(),
                 QStringLiteral("Número de porta inválido: %1. Use de 1 a 4.").arg(number));
        QCOMPARE(port.commPort(), 2); // a refused number leaves the slot as it was
    }
}

void TestPortContract::settingsTexts_data()
{
    addKindColumn();
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("taken");

    const std::pair<const char *, bool> texts[] = {
        {"9600,n,8,1", true},  {"38400,o,7,2", true}, {"57600,n,8,1", false},
        {"110,n,8,1", false},  {"9600,x,8,1", false}, {"9600,n,9,1", false},
        {"9600,n,8,3", false}, {"9600,n,8", false},   {"", false},
    };
    for (const auto &[text, taken] : texts)
        addForEveryKind(QStringLiteral("\"%1\"").arg(QLatin1String(text)),
                        [&](QTestData &data) { data << QString::fromLatin1(text) << taken; });
}

void TestPortContract::settingsTexts()
{
    QFETCH(QString, settings);
    QFETCH(bool, taken);

    Implementation implementation(rowKind());
    SerialPort &port = implementation.port();
    port.setSettings(QStringLiteral("2400,e,7,1"));
    const std::optional<LinkError> error = linkErrorOf([&] { port.setSettings(settings); });
    if (taken) {
        QVERIFY(!error);
        QCOMPARE(port.settings(), settings);
    } else {
        QVERIFY(error);
        QCOMPARE(error->number(), LinkError::kSettingNotSupported);
        QCOMPARE(error->description(),
                 QStringLiteral("Configuração serial inválida: \"%1\".").arg(settings));
        QCOMPARE(port.settings(), QStringLiteral("2400,e,7,1")); // a refused text changes nothing
    }
}

void TestPortContract::closedPort_data()
{
    addKindColumn();
    QTest::addColumn<bool>("openedBefore");
    addForEveryKind(QStringLiteral("never opened"), [](QTestData &data) { data << false; });
    addForEveryKind(QStringLiteral("after a close"), [](QTestData &data) { data << true; });
}

// Every call that needs the line refuses alike, and a close of a closed port is no error.
void TestPortContract::closedPort()
{
    QFETCH(bool, openedBefore);

    Implementation implementation(rowKind());
    SerialPort &port = implementation.port();
    if (openedBefore) {
        implementation.openAtTheDeviceLine();
        port.setPortOpen(false);
    } else {
        QCOMPARE(port.commPort(), 1);
        QCOMPARE(port.settings(), QStringLiteral("9600,n,8,1"));
    }

    QVERIFY(!port.portOpen());
    QCOMPARE(port.readableDescriptor(), -1);
    const std::function<void()> uses[] = {[&] { port.setOutput("U"); },
                                          [&] { port.inBufferCount(); },
                                          [&] {
                                              port.input();
                                          }};
    for (const auto &use : uses) {
        const std::optional<LinkError> error = linkErrorOf(use);
        QVERIFY(error);
        QCOMPARE(error->number(), LinkError::kPortNotOpen);
        QCOMPARE(error->description(), QStringLiteral("A porta não está aberta."));
    }
    QCOMPARE(linkErrorNumber([&] { port.setPortOpen(false); }), 0);
    QVERIFY(!port.portOpen());
}

// Opening an open port and closing a closed one change nothing; the descriptor to watch is the
// open line's, where the port has one.
void TestPortContract::openAndCloseTwice()
{
    Implementation implementation(rowKind());
    SerialPort &port = implementation.openAtTheDeviceLine();
    const int descriptor = port.readableDescriptor();
    QCOMPARE(linkErrorNumber([&] { port.setPortOpen(true); }), 0);
    QVERIFY(port.portOpen());
    QCOMPARE(port.readableDescriptor(), descriptor);

    port.setOutput("U");
    if (implementation.isVirtual()) {
        QCOMPARE(descriptor, -1);
    } else {
        QVERIFY(descriptor >= 0);
        QVERIFY(turnsReadable(implementation));
    }
    QCOMPARE(implementation.countReaching(1), 1);
    QCOMPARE(port.input(), QByteArray("U"));

    port.setPortOpen(false);
    QCOMPARE(linkErrorNumber([&] { port.setPortOpen(false); }), 0);
    QVERIFY(!port.portOpen());
    QCOMPARE(port.readableDescriptor(), -1);
}

void TestPortContract::allByteValuesPassUnchanged()
{
    Implementation implementation(rowKind());
    SerialPort &port = implementation.openAtTheDeviceLine();

    const QByteArray all = allByteValues();
    port.setOutput(all);
    QCOMPARE(implementation.countReaching(int(all.size())), int(all.size()));
    QCOMPARE(port.input(), all);
    QCOMPARE(port.inBufferCount(), 0);
    QCOMPARE(port.input(), QByteArray());
}

void TestPortContract::countsWhatArrivedWhileNobodyPolled()
{
    Implementation implementation(rowKind());
    SerialPort &port = implementation.openAtTheDeviceLine();

    port.setOutput("abc");
    implementation.passUntilDeviceSent(3);
    QCOMPARE(port.inBufferCount(), 3);
    port.setOutput("de");
    implementation.passUntilDeviceSent(5);
    QCOMPARE(port.inBufferCount(), 5);
    QCOMPARE(port.input(), QByteArray("abcde"));
    QCOMPARE(port.inBufferCount(), 0);
}

// What the device sent before an open, also while the port was closed, answers nothing the host
// is about to send: the open starts with an empty buffer.
void TestPortContract::nothingFromBeforeTheOpen()
{
    Implementation implementation(rowKind());
    SerialPort &port = implementation.openAtTheDeviceLine();
    port.setOutput(QByteArray(20, 'x'));
    port.setPortOpen(false); // with the echo still on its way
    implementation.pass(0.5);

    port.setPortOpen(true);
    implementation.pass(0.1);
    QCOMPARE(port.inBufferCount(), 0);
    port.setOutput("U");
    QCOMPARE(implementation.countReaching(1), 1);
    QCOMPARE(port.input(), QByteArray("U"));
}

// New settings on an open port are kept at once and reach the line at the next open.
void TestPortContract::settingsTakeEffectFromTheNextOpen()
{
    Implementation implementation(rowKind());
    SerialPort &port = implementation.openAtTheDeviceLine();
    port.setSettings(kOtherLine);
    QCOMPARE(port.settings(), kOtherLine);
    QVERIFY(port.portOpen());
    port.setOutput("U");
    QCOMPARE(implementation.countReaching(1), 1);
    QCOMPARE(port.input(), QByteArray("U"));

    port.setPortOpen(false);
    port.setPortOpen(true);
    port.setOutput("U");
    implementation.pass(0.2);
    QCOMPARE(port.inBufferCount(), 0); // the device heard a byte at the other speed
    QCOMPARE(implementation.hostSpeeds(), (QList<int>{38400, 19200}));
}

// The slot of an open port changes without an error and without disturbing the open line.
void TestPortContract::slotChangeWhileOpen()
{
    Implementation implementation(rowKind());
    SerialPort &port = implementation.openAtTheDeviceLine();
    QCOMPARE(linkErrorNumber([&] { port.setCommPort(3); }), 0);
    QCOMPARE(port.commPort(), 3);
    QVERIFY(port.portOpen());

    port.setOutput("U");
    QCOMPARE(implementation.countReaching(1), 1);
    QCOMPARE(port.input(), QByteArray("U"));
    QCOMPARE(port.inBufferCount(), 0);
    QCOMPARE(port.input(), QByteArray());
}

// A sender that does not stop cannot make the count, or the buffer, grow beyond its size.
void TestPortContract::receiveBufferIsCapped()
{
    Implementation implementation(rowKind());
    SerialPort &port = implementation.openAtTheDeviceLine();

    const int size = SerialPort::kReceiveBufferSize;
    port.setOutput(QByteArray(size + 100, 'x'));
    QCOMPARE(implementation.countReaching(size), size);
    implementation.pass(0.2);
    QCOMPARE(port.inBufferCount(), size);
    QCOMPARE(port.input().size(), size);
}

void TestPortContract::hangUp_data()
{
    addKindColumn();
    QTest::addColumn<int>("number");
    QTest::addRow("termios") << Kind::Posix << LinkError::kDeviceDisconnected;
    QTest::addRow("rfc2217") << Kind::Rfc2217 << LinkError::kConnectionClosed;
    QTest::addRow("simulated") << Kind::Simulated << LinkError::kDeviceDisconnected;
}

// Once the far end has gone, every call on the open port raises the one error that says so,
// however often the operations poll; the close that follows still works.
void TestPortContract::hangUp()
{
    QFETCH(int, number);

    Implementation implementation(rowKind(), faults(2));
    SerialPort &port = implementation.openAtTheDeviceLine();
    port.setOutput("U");
    QCOMPARE(implementation.countReaching(1), 1);
    QCOMPARE(port.input(), QByteArray("U"));
    port.setOutput("U"); // the device hangs up on it

    std::optional<LinkError> error;
    for (double waited = 0; !error && waited < kPatience; waited += kStep) {
        implementation.pass(kStep);
        error = linkErrorOf([&] { port.inBufferCount(); });
    }
    QVERIFY(error);
    QCOMPARE(error->number(), number);
    for (int call = 0; call < 3; ++call)
        QCOMPARE(linkErrorNumber([&] { port.inBufferCount(); }), number);
    QCOMPARE(linkErrorNumber([&] { port.input(); }), number);
    QCOMPARE(linkErrorNumber([&] { port.setOutput("U"); }), number);

    QVERIFY(port.portOpen());
    QCOMPARE(linkErrorNumber([&] { port.setPortOpen(false); }), 0);
    QVERIFY(!port.portOpen());
}

QTEST_GUILESS_MAIN(TestPortContract)
#include "tst_port_contract.moc"
