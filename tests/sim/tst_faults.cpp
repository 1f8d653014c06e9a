/*
 * Runs the simulated device with named faults on a virtual clock and checks what a host sees. The
 * tests cover how fault names parse, scripted exchanges for each fault, the pause in a split
 * answer, and an endless stream that fills the receive buffer. They also cover noise at mismatched
 * speeds and a hang-up after a byte count. FaultBench builds the device at 9600,n,8,1 with the
 * faults, opens the port at the host's settings, and leaves timing to the virtual clock. exchange
 * writes a message, advances the clock and returns what arrived, so each script step is
 * deterministic.
 */
#include "link/protocol.h"
#include "link/waits.h"
#include "tests/sim/sim_bench.h"
#include "tests/support/link_errors.h"

#include <QTest>
#include <utility>

using namespace sim;

// Lets Faults serve as a QTest data column.
Q_DECLARE_METATYPE(sim::Faults)

namespace {

using Script = QList<std::pair<QByteArray, QByteArray>>; // what the host sends, what comes back

const QByteArray &kCommand = kProgrammingCommand;
const QByteArray kEcho = kCommand;
// The data frame after the echo: ACK, format, speed and their XOR check.
const QByteArray kFrame = QByteArray::fromHex("06020B0F");
const QByteArray kAnswer = kEcho + kFrame;
// A write of 1200,o,7,1 with its check byte.
const QByteArray kWrite1200o71 = QByteArray::fromHex("22500A0852");
const QByteArray kAck = QByteArray::fromHex("06");
const QByteArray kNak = QByteArray::fromHex("15");
const QByteArray kEnq = QByteArray::fromHex("05");

// The result of set is ignored, so an unknown name adds no fault.
Faults faultsNamed(const QStringList &names)
{
    Faults faults;
    for (const QString &name : names)
        faults.set(name);
    return faults;
}

// The device at 9600,n,8,1 with `faults` and a port open at `host`.
struct FaultBench : SimBench
{
    explicit FaultBench(const QStringList &faults,
                        const QString &host = QStringLiteral("9600,n,8,1"), bool stx = false)
        : SimBench(QStringLiteral("9600,n,8,1"), faultsNamed(faults), stx)
    {
        // The port is opened in the constructor so a test can exchange at once; by default the
        // host's settings match the device's.
        openAt(host);
    }
};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void scripts_data();
    void scripts();
    void splitAnswer();
    void endlessStream();
    void endlessStreamRecords_data();
    void endlessStreamRecords();
    void noise();
    void hangUp();
};

void TestFaults::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<sim::Faults>("expected");

    // Sets one Faults member through a pointer to member, so each known row differs from the
    // default in exactly that field.
    const auto with = [](auto member, auto value) {
        Faults faults;
        faults.*member = value;
        return faults;
    };
    QTest::newRow("silent") << "silent" << true << with(&Faults::silent, true);
    QTest::newRow("probe-only") << "probe-only" << true << with(&Faults::probeOnly, true);
    QTest::newRow("bad-check") << "bad-check" << true << with(&Faults::badCheck, true);
    QTest::newRow("nak-write") << "nak-write" << true << with(&Faults::nakWrite, true);
    QTest::newRow("nak-enq") << "nak-enq" << true << with(&Faults::nakEnq, true);
    QTest::newRow("no-enq-answer") << "no-enq-answer" << true << with(&Faults::noEnqAnswer, true);
    QTest::newRow("split-answer") << "split-answer" << true << with(&Faults::splitAnswer, true);
    QTest::newRow("endless-stream")
        << "endless-stream" << true << with(&Faults::endlessStream, true);
    QTest::newRow("noise") << "noise" << true << with(&Faults::noise, true);
    QTest::newRow("echo") << "echo" << true << with(&Faults::echo, true);
    QTest::newRow("hang-up-after=12")
        << "hang-up-after=12" << true << with(&Faults::hangUpAfter, 12);
    // hang-up-after needs a positive integer, so zero, text or no value is unknown; names are case
    // sensitive, and the empty name is unknown. An unknown name must leave every field at its
    // default.
    QTest::newRow("hang-up-after=0") << "hang-up-after=0" << false << Faults{};
    QTest::newRow("hang-up-after=x") << "hang-up-after=x" << false << Faults{};
    QTest::newRow("hang-up-after") << "hang-up-after" << false << Faults{};
    QTest::newRow("Silent") << "Silent" << false << Faults{};
    QTest::newRow("empty") << "" << false << Faults{};
}

void TestFaults::names()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(sim::Faults, expected);

    Faults faults;
    QCOMPARE(faults.set(name), known);
    QVERIFY(faults == expected);
}

void TestFaults::scripts_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<Script>("script");

    // The last probe goes unanswered because the ENQ switched the device to 1200,o,7,1 while the
    // port stays at 9600,n,8,1.
    QTest::newRow("none")
        << QStringList{}
        << Script{{"U", "U"}, {kCommand, kAnswer}, {kWrite1200o71, kAck}, {kEnq, kAck}, {"U", {}}};
    QTest::newRow("silent") << QStringList{"silent"}
                            << Script{{"U", {}}, {kCommand, {}}, {kWrite1200o71, {}}};
    // Only the probe is answered; the command gets no echo, so nothing later is heard in
    // programming mode.
    QTest::newRow("probe-only") << QStringList{"probe-only"}
                                << Script{
                                       {"U", "U"}, {kCommand, {}}, {kWrite1200o71, {}}, {kEnq, {}}};
    // The frame carries F0 where the valid check is 0F.
    QTest::newRow("bad-check") << QStringList{"bad-check"}
                               << Script{{kCommand, kEcho + QByteArray::fromHex("06020BF0")}};
    // Even the valid write for 9600,n,8,1 is refused, so the ENQ has nothing to apply and gets no
    // answer.
    QTest::newRow("nak-write") << QStringList{"nak-write"}
                               << Script{{kCommand, kAnswer},
                                         {kWrite1200o71, kNak},
                                         {QByteArray::fromHex("2250020B59"), kNak},
                                         {kEnq, {}}};
    // Every ENQ is refused. The command is then answered with the 9600,n,8,1 frame, so the write
    // was never applied.
    QTest::newRow("nak-enq") << QStringList{"nak-enq"}
                             << Script{{kCommand, kAnswer},
                                       {kWrite1200o71, kAck},
                                       {kEnq, kNak},
                                       {kEnq, kNak},
                                       {kCommand, kAnswer}};
    // The ENQ is ignored, and the frame for 9600,n,8,1 shows the settings unchanged.
    QTest::newRow("no-enq-answer") << QStringList{"no-enq-answer"}
                                   << Script{{kCommand, kAnswer},
                                             {kWrite1200o71, kAck},
                                             {kEnq, {}},
                                             {"U", "U"},
                                             {kCommand, kAnswer}};
    // Every byte comes back as sent, including the command, with no data frame, so the device does
    // not act on what it hears.
    QTest::newRow("echo") << QStringList{"echo"}
                          << Script{
                                 {"U", "U"},
                                 {kCommand, kCommand},
                                 {QByteArray::fromHex("00FF2205"), QByteArray::fromHex("00FF2205")},
                                 {kEnq, kEnq}};
    QTest::newRow("bad-check and nak-write")
        << QStringList{"bad-check", "nak-write"}
        << Script{{kCommand, kEcho + QByteArray::fromHex("06020BF0")}, {kWrite1200o71, kNak}};
}

// Each message gets half a second of virtual time for its answer.
void TestFaults::scripts()
{
    QFETCH(QStringList, faults);
    QFETCH(Script, script);

    FaultBench bench(faults);
    for (const auto &[message, expected] : script)
        QCOMPARE(bench.exchange(message).toHex(' '), expected.toHex(' '));
}

void TestFaults::splitAnswer()
{
    FaultBench bench({"split-answer"});
    // One byte time at 9600 baud with 10 bits per byte, about 1.04 ms.
    const double byte = 10 / 9600.0;

    // The write exchange's receiver takes the echo alone; the frame waits in the buffer.
    bench.port.setOutput(wire::programmingCommand());
    // With 0.1 s allowed, RecebeResposta gets only the echo, since the frame comes 0.15 s later.
    const Reply first = RecebeResposta(bench.link, 0.1);
    QCOMPARE(first.status, kStatusOk);
    QCOMPARE(first.text, kEcho);
    Espera(bench.clock, 1);
    QCOMPARE(bench.port.input(), kFrame);

    // The device's bytes come one byte time apart, but for the pause before the data frame.
    QList<double> device;
    for (const TranscriptEntry &entry : bench.port.transcript())
        if (entry.from == TranscriptEntry::Device)
            device.append(entry.at);
    // There are 14 device bytes: the 10-byte echo and the 4-byte frame.
    QCOMPARE(device.size(), 14);
    // Between echo byte 9 and frame byte 10 the gap is the 0.15 s pause plus one byte time.
    QVERIFY(qAbs(device[10] - device[9] - (0.15 + byte)) < 1e-9);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13})
        QVERIFY(qAbs(device[i] - device[i - 1] - byte) < 1e-9);
}

void TestFaults::endlessStream()
{
    FaultBench bench({"endless-stream"});
    const double byte = 10 / 9600.0;
    bench.port.setOutput("U");

    // One byte time carries the probe out and one brings its echo back; after 100 further byte
    // times, with the next byte half sent, 101 bytes have arrived.
    bench.clock.advance(2 * byte + 100 * byte + byte / 2);
    QCOMPARE(bench.port.inBufferCount(), 101);
    // After the echoed U, the records are five-digit counts from 00000, each ended by CR.
    QCOMPARE(bench.port.input().left(13), QByteArray("U00000\r00001\r"));

    // Counted up to the buffer's size and no further; room again once it is read.
    bench.clock.advance(10);
    // After 10 s the count stops at the buffer's size, and further bytes are not counted.
    QCOMPARE(bench.port.inBufferCount(), SerialPort::kReceiveBufferSize);
    bench.clock.advance(1);
    QCOMPARE(bench.port.input().size(), SerialPort::kReceiveBufferSize);
    bench.clock.advance(0.5);
    // Half a second at about 960 bytes per second refills more than 400 bytes.
    QVERIFY(bench.port.inBufferCount() > 400);

    // The device hears nothing else meanwhile.
    bench.port.setOutput(wire::programmingCommand());
    bench.clock.advance(0.1);
    QVERIFY(!bench.device.programming());
}

void TestFaults::endlessStreamRecords_data()
{
    QTest::addColumn<bool>("stx");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("data + CR") << false << QByteArray("U00000\r00001\r00002\r");
    // STX, data, ETX, and the XOR of the data and ETX.
    QTest::newRow("STX framing") << true
                                 << QByteArray::fromHex(
                                        "55 02 3030303030 03 33 02 3030303031 03 32");
}

void TestFaults::endlessStreamRecords()
{
    QFETCH(bool, stx);
    QFETCH(QByteArray, expected);

    FaultBench bench({"endless-stream"}, "9600,n,8,1", stx);
    bench.port.setOutput("U");
    bench.clock.advance(1);
    QCOMPARE(bench.port.input().left(expected.size()).toHex(' '), expected.toHex(' '));
}

void TestFaults::noise()
{
    // Without noise, a port at 4800 hears nothing from a device at 9600.
    FaultBench quiet({}, "4800,n,8,1");
    QCOMPARE(quiet.exchange("U"), QByteArray());

    FaultBench noisy({"noise"}, "4800,n,8,1");
    // With noise, each probe at the mismatched speed gives one to four bytes, and so does the
    // command.
    for (int i = 0; i < 20; ++i) {
        const QByteArray heard = noisy.exchange("U");
        QVERIFY(heard.size() >= 1 && heard.size() <= 4);
    }
    QVERIFY(!noisy.exchange(kCommand).isEmpty());

    // At matching speed, noise leaves the answer intact.
    FaultBench matching({"noise"});
    QCOMPARE(matching.exchange("U"), QByteArray("U"));
}

void TestFaults::hangUp()
{
    FaultBench bench({"hang-up-after=12"});
    // The probe is byte 1 and the command bytes 2 to 11, so the next U is the twelfth.
    QCOMPARE(bench.exchange("U"), QByteArray("U"));
    QCOMPARE(bench.exchange(kCommand), kAnswer);

    // The twelfth byte is the last the device hears, and it answers it no more.
    bench.port.setOutput("U");
    bench.clock.advance(0.5);
    // After the hang-up, every port call reports the device disconnected, and reopening finds no
    // device.
    QCOMPARE(linkErrorNumber([&] { bench.port.inBufferCount(); }), LinkError::kDeviceDisconnected);
    QCOMPARE(linkErrorNumber([&] { bench.port.input(); }), LinkError::kDeviceDisconnected);
    QCOMPARE(linkErrorNumber([&] { bench.port.setOutput("U"); }), LinkError::kDeviceDisconnected);
    bench.port.setPortOpen(false);
    QCOMPARE(linkErrorNumber([&] { bench.port.setPortOpen(true); }), LinkError::kNoSuchDevice);

    const QList<TranscriptEntry> transcript = bench.port.transcript();
    // The 12 host bytes and 15 device bytes (U echo, 10-byte echo, 4-byte frame) are all there,
    // with the unanswered twelfth byte last.
    QCOMPARE(transcript.size(), 12 + 15);
    QCOMPARE(transcript.last().from, TranscriptEntry::Host);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
