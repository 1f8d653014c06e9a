/*
 * Drives the simulated serial line through SimBench on a virtual clock, checking byte timing, how
 * host messages queue, that the device answers only at its own settings, and that the host's
 * receiver and wire helpers can find, read and rewrite the device. Each test builds a bench with
 * the device's settings, opens the host port with openAt, writes with port.setOutput, then moves
 * bench.clock on or waits with RecebeResposta and Espera. The port's transcript records every byte
 * with its sender, time and line settings, and the tests check that record against byte times
 * worked out from the settings.
 */
#include "link/protocol.h"
#include "link/waits.h"
#include "tests/sim/sim_bench.h"

#include <QTest>

using namespace sim;

namespace {

const QByteArray &kCommand = kProgrammingCommand;

// Builds each "speed,framing,stop" text from kSpeeds crossed with three framings and two stop
// counts, speed outermost; e.g. a speed of 1200 gives "1200,n,8,1", "1200,n,8,2", "1200,e,7,1" and
// so on, six texts per speed.
QList<QString> everySetting()
{
    QList<QString> settings;
    for (int speed : kSpeeds)
        for (const char *framing : {"n,8", "e,7", "o,7"})
            for (int stop : {1, 2})
                settings
                    << QStringLiteral("%1,%2,%3").arg(speed).arg(QLatin1String(framing)).arg(stop);
    return settings;
}

} // namespace

class TestSimulatedPort : public QObject
{
    Q_OBJECT

private slots:
    void answerTiming_data();
    void answerTiming();
    void messagesQueueOnTheLine();
    void answersOnlyAtItsSettings_data();
    void answersOnlyAtItsSettings();
    void hostFindsAndReadsTheDevice();
    void hostWriteMovesTheDevice();
};

void TestSimulatedPort::answerTiming_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<double>("answerSeconds"); // 14 bytes of start, data, parity and stop bits

    // A byte time is bits per byte over speed: 1200,o,7,1 has 1 start, 7 data, 1 parity and 1 stop
    // bit, so 10/1200 s, and 14 of those make 0.1166667 s.
    QTest::newRow("1200,o,7,1: 10 bits a byte") << "1200,o,7,1" << 0.1166667;
    QTest::newRow("9600,n,8,1: 10 bits a byte") << "9600,n,8,1" << 0.0145833;
    QTest::newRow("38400,e,7,2: 11 bits a byte") << "38400,e,7,2" << 0.0040104;
    QTest::newRow("19200,n,8,2: 11 bits a byte") << "19200,n,8,2" << 0.0080208;
}

void TestSimulatedPort::answerTiming()
{
    QFETCH(QString, settings);
    QFETCH(double, answerSeconds);
    // One byte time comes back out of the 14-byte total; at 9600,n,8,1 that is 0.0145833/14, about
    // 1.04 ms.
    const double byte = answerSeconds / 14;

    SimBench bench(settings);
    bench.openAt(settings);
    bench.port.setOutput(kCommand);

    // The echo starts once the command's letter is in (the host's second byte) and runs on
    // behind the host's bytes; the data frame follows the echo: 14 bytes, back to back, the
    // first whole at three byte times.
    bench.clock.advance(3 * byte - 1e-6);
    // Each check sits 1 µs either side of a byte's end: the first device byte is whole at 3 byte
    // times, so none is in just before and one is in just after.
    QCOMPARE(bench.port.inBufferCount(), 0);
    bench.clock.advance(2e-6);
    QCOMPARE(bench.port.inBufferCount(), 1);
    // This reaches 16 byte times less 1 µs; device bytes end at 3 through 16 byte times, so 13 are
    // whole and the last arrives 2 µs later.
    bench.clock.advance(answerSeconds - byte - 2e-6);
    QCOMPARE(bench.port.inBufferCount(), 13);
    bench.clock.advance(2e-6);
    QCOMPARE(bench.port.inBufferCount(), 14);

    QList<double> hostTimes;
    QList<double> deviceTimes;
    for (const TranscriptEntry &entry : bench.port.transcript()) {
        QCOMPARE(entry.settings, settings);
        (entry.from == TranscriptEntry::Host ? hostTimes : deviceTimes).append(entry.at);
    }
    // The command is 10 host bytes, the i-th whole at (i+1) byte times, and the answer is 14
    // device bytes, one per byte time from 3 byte times on.
    QCOMPARE(hostTimes.size(), 10);
    QCOMPARE(deviceTimes.size(), 14);
    for (int i = 0; i < 10; ++i)
        QVERIFY2(qAbs(hostTimes[i] - (i + 1) * byte) < 1e-6, qPrintable(QString::number(i)));
    for (int i = 0; i < 14; ++i)
        QVERIFY2(qAbs(deviceTimes[i] - (i + 3) * byte) < 1e-6, qPrintable(QString::number(i)));
}

void TestSimulatedPort::messagesQueueOnTheLine()
{
    SimBench bench("9600,n,8,1");
    bench.openAt("9600,n,8,1");
    // 10 bits a byte at 9600 bit/s, about 1.04 ms.
    const double byte = 10 / 9600.0;
    bench.port.setOutput("U");
    bench.port.setOutput("U"); // waits for the first to be sent
    bench.clock.advance(1);

    // In time order; the device's answer to the first probe is whole as the second one is.
    const QList<TranscriptEntry> transcript = bench.port.transcript();
    QCOMPARE(transcript.size(), 4);
    QList<double> host, device;
    for (qsizetype i = 0; i < transcript.size(); ++i) {
        (transcript[i].from == TranscriptEntry::Host ? host : device) << transcript[i].at;
        // Entry times may tie but never go backwards.
        QVERIFY(i == 0 || transcript[i].at >= transcript[i - 1].at);
    }
    QCOMPARE(host.size(), 2);
    QCOMPARE(device.size(), 2);
    // Host bytes end at 1 and 2 byte times, and each echo one byte time after its probe, at 2 and
    // 3.
    QVERIFY(qAbs(host[0] - byte) < 1e-9 && qAbs(host[1] - 2 * byte) < 1e-9);
    QVERIFY(qAbs(device[0] - 2 * byte) < 1e-9 && qAbs(device[1] - 3 * byte) < 1e-9);
}

void TestSimulatedPort::answersOnlyAtItsSettings_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("same settings") << "9600,n,8,1" << QByteArray("U");
    QTest::newRow("other speed") << "4800,n,8,1" << QByteArray();
    QTest::newRow("two stop bits") << "9600,n,8,2" << QByteArray();
    QTest::newRow("7 data bits, even") << "9600,e,7,1" << QByteArray();
    QTest::newRow("7 data bits, odd") << "9600,o,7,1" << QByteArray();
    QTest::newRow("8 data bits, even") << "9600,e,8,1" << QByteArray();
}

void TestSimulatedPort::answersOnlyAtItsSettings()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, expected);

    SimBench bench("9600,n,8,1");
    bench.openAt(host);
    // At other settings both the probe and the command go unanswered within 0.2 s; at the device's
    // own, the probe comes back as "U" and the command draws 14 bytes.
    QCOMPARE(bench.exchange("U", 0.2), expected);
    QCOMPARE(bench.exchange(kCommand, 0.2).size(), expected.isEmpty() ? 0 : 14);
}

// The host's own receiver and messages against the device at each of its 36 settings: the probe
// is answered at exactly one candidate, and the word read there is the device's.
void TestSimulatedPort::hostFindsAndReadsTheDevice()
{
    const QList<QString> settings = everySetting();
    for (const QString &deviceSettings : settings) {
        SimBench bench(deviceSettings);
        QStringList found;
        for (const QString &candidate : settings) {
            bench.openAt(candidate);
            bench.port.setOutput(wire::probe());
            // Each candidate gets its own open, a probe and 0.1 s to answer; the port is closed
            // before the next candidate, so settings change only between opens.
            if (wire::isProbeEcho(RecebeResposta(bench.link, 0.1)))
                found << candidate;
            bench.port.setPortOpen(false);
        }
        QCOMPARE(found, QStringList{deviceSettings});

        bench.openAt(deviceSettings);
        bench.port.setOutput(wire::programmingCommand());
        // Lets 0.7 s of bench clock time pass before RecebeResposta is given 0.1 s to collect the
        // reply.
        Espera(bench.clock, 0.7);
        const Reply reply = RecebeResposta(bench.link, 0.1);
        QCOMPARE(reply.status, kStatusOk);
        const auto bytes = wire::readAnswer(reply.text);
        QVERIFY(bytes);
        // The two bytes read off the wire must equal the device's own word, so the read is checked
        // at every setting the device can have.
        QCOMPARE((Word{bytes->formatByte, bytes->speedByte}), bench.device.word());
        bench.port.setOutput(wire::endCommand());
        bench.port.setPortOpen(false);
    }
}

void TestSimulatedPort::hostWriteMovesTheDevice()
{
    SimBench bench("9600,n,8,1");
    bench.openAt("9600,n,8,1");
    bench.port.setOutput(wire::programmingCommand());
    QCOMPARE(RecebeResposta(bench.link, 0.1).status, kStatusOk);
    Espera(bench.clock, 1);
    bench.port.input();
    // After this frame and the poll below, the device answers only at 1200,o,7,1: the probe at
    // 9600,n,8,1 then goes unanswered and the one at 1200,o,7,1 is echoed.
    bench.port.setOutput(wire::writeFrame(0x0A, 0x08));
    QVERIFY(wire::isAck(RecebeResposta(bench.link, 0.1).text));
    bench.port.setOutput(wire::poll());
    QVERIFY(wire::isAck(RecebeResposta(bench.link, 1).text));

    // The last transcript entry is the device's 0x06 to the poll, still sent at the old settings.
    const TranscriptEntry ack = bench.port.transcript().last();
    QCOMPARE(ack.from, TranscriptEntry::Device);
    QCOMPARE(ack.byte, quint8(0x06));
    QCOMPARE(ack.settings, QStringLiteral("9600,n,8,1"));

    QCOMPARE(bench.exchange(wire::probe()), QByteArray());
    bench.port.setPortOpen(false);
    bench.openAt("1200,o,7,1");
    QCOMPARE(bench.exchange(wire::probe()), QByteArray("U"));
}

QTEST_GUILESS_MAIN(TestSimulatedPort)
#include "tst_simulated_port.moc"
