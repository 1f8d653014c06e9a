/*
 * Drives the simulated device one byte at a time and checks its answers. The rows cover probes,
 * the programming command with its echo and data frame, and writes that are acknowledged or
 * refused. They also cover ENQ applying a pending write, garbled bytes, the longest pause allowed
 * inside a command, and the mapping between line settings and the two reported bytes. feed spaces
 * bytes 1 ms apart from a chosen start time, so timing tests can open a gap. described turns the
 * device's line and protocol into the text that each row expects afterwards.
 */
#include "sim/device.h"

#include <QTest>

using namespace sim;

namespace {

const QByteArray kCommand = QByteArrayLiteral("\x22MleonZvlj");
// Echo, ACK, format 02, speed 0B, check 06^02^0B.
const QByteArray kAnswer = kCommand + QByteArray::fromHex("06020B0F");
const QByteArray kAck = QByteArray::fromHex("06");
const QByteArray kNak = QByteArray::fromHex("15");
const QByteArray kEnq = QByteArray::fromHex("05");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Hands the device `bytes` one by one, 1 ms apart from `at`, and returns all it answered.
QByteArray feed(Device &device, const QByteArray &bytes, double at = 0, bool intact = true)
{
    QByteArray answered;
    for (char byte : bytes) {
        // With intact false the byte counts as received garbled; each Answer's bytes are appended
        // in order.
        answered += device.receive(quint8(byte), at, intact).bytes();
        at += 0.001;
    }
    return answered;
}

QString described(const Device &device)
{
    // The protocol suffix lets one string such as "9600,n,8,1 cr" check both the settings and the
    // framing.
    return device.line().text() + (device.word().stxProtocol() ? " stx" : " cr");
}

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void answersNothingToGarbledBytes();
    void newWordAfterEnq();
    void commandGap_data();
    void commandGap();
    void wordForEveryLine();
};

void TestDevice::answers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("after"); // the device's settings and protocol afterwards

    const QString start = QStringLiteral("9600,n,8,1 cr");
    QTest::newRow("probe") << hex("55") << hex("55") << start;
    QTest::newRow("lower-case u") << hex("75") << QByteArray() << start;
    QTest::newRow("garbage before a probe") << hex("0041FF0355") << hex("55") << start;
    QTest::newRow("programming command") << kCommand << kAnswer << start;
    QTest::newRow("command after a stray prefix") << hex("22") + kCommand << kAnswer << start;
    // The command is echoed as it comes, so a broken one leaves the part that was heard.
    QTest::newRow("probe inside a broken command") << hex("224D6C55") << hex("224D6C55") << start;
    QTest::newRow("command with appended bytes") << kCommand + "xy" << kAnswer << start;

    // A write is 22, 50, format, speed and a check byte. In these rows the check is the XOR of 50,
    // format and speed, e.g. 50^0A^08 = 52 for 1200,o,7,1. An accepted write gets ACK, and the ENQ
    // after it gets another ACK and switches the settings.
    QTest::newRow("write 9600,n,8,1 cr")
        << kCommand + hex("2250020B59") + kEnq << kAnswer + kAck + kAck << start;
    QTest::newRow("write 38400,e,7,2 stx")
        << kCommand + hex("22500D0D50") + kEnq << kAnswer + kAck + kAck << "38400,e,7,2 stx";
    QTest::newRow("write 1200,o,7,1 cr")
        << kCommand + hex("22500A0852") + kEnq << kAnswer + kAck + kAck << "1200,o,7,1 cr";
    QTest::newRow("write 19200,n,8,2 stx")
        << kCommand + hex("2250070C5B") + kEnq << kAnswer + kAck + kAck << "19200,n,8,2 stx";
    QTest::newRow("accepted write without ENQ")
        << kCommand + hex("22500A0852") << kAnswer + kAck << start;

    // 58 is not the valid check 59, so the write gets NAK. The next three rows carry valid checks
    // and are refused for their values alone.
    QTest::newRow("bad check byte")
        << kCommand + hex("2250020B58") + kEnq << kAnswer + kNak << start;
    QTest::newRow("format out of range") << kCommand + hex("2250100B4B") << kAnswer + kNak << start;
    QTest::newRow("speed code 6") << kCommand + hex("2250020E5C") << kAnswer + kNak << start;
    QTest::newRow("8 data bits, parity bit clear")
        << kCommand + hex("2250000B5B") << kAnswer + kNak << start;
    // The refused second write clears the accepted first one, so the ENQ gets no answer and the
    // settings stay.
    QTest::newRow("refusal drops an accepted write")
        << kCommand + hex("22500A0852") + hex("2250020B58") + kEnq << kAnswer + kAck + kNak
        << start;

    // Outside programming mode, writes and ENQ get no answer at all.
    QTest::newRow("write outside programming mode")
        << hex("22500A0852") + kEnq << QByteArray() << start;
    QTest::newRow("ENQ outside programming mode") << kEnq << QByteArray() << start;
    // With no write pending, ENQ is not answered.
    QTest::newRow("ENQ before a write") << kCommand + kEnq << kAnswer << start;
    // 2246 ends programming mode, so the write after it is not heard.
    QTest::newRow("end command leaves programming mode")
        << kCommand + hex("2246") + hex("22500A0852") + kEnq << kAnswer << start;
    // Ending programming mode also discards the pending write, so the ENQ is silent.
    QTest::newRow("end command drops an accepted write")
        << kCommand + hex("22500A0852") + hex("2246") + kEnq << kAnswer + kAck << start;
}

void TestDevice::answers()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(QString, after);

    Device device;
    // Comparing as spaced hex makes a failure show the bytes readably.
    QCOMPARE(feed(device, input).toHex(' '), expected.toHex(' '));
    QCOMPARE(described(device), after);
}

void TestDevice::answersNothingToGarbledBytes()
{
    Device device;
    // A garbled probe or command gets no answer, not even an echo.
    QCOMPARE(feed(device, hex("55"), 0, false), QByteArray());
    QCOMPARE(feed(device, kCommand, 0, false), QByteArray());

    // One garbled byte spoils the command it falls into: the echo stops there and no data frame
    // follows. The next whole command counts.
    QByteArray answered = feed(device, kCommand.left(4));
    // The garbled byte takes the fifth position at 0.01 s, and the rest of the command follows at
    // 0.02 s.
    answered += feed(device, "e", 0.01, false);
    answered += feed(device, kCommand.mid(5), 0.02);
    QCOMPARE(answered, kCommand.left(4));
    // The spoiled command left no state behind, so a whole command 0.1 s later gets the full
    // answer.
    QCOMPARE(feed(device, kCommand, 0.1), kAnswer);
}

void TestDevice::newWordAfterEnq()
{
    Device device;
    // Leaves a write of 1200,o,7,1 pending in programming mode.
    feed(device, kCommand + hex("22500A0852"));
    QVERIFY(device.programming());

    // The ACK to ENQ still goes out at the old settings, as the Answer's line shows; the switch
    // and the exit from programming mode come with it.
    const Answer ack = device.receive(0x05, 1, true);
    QCOMPARE(ack.bytes(), kAck);
    QCOMPARE(ack.line.text(), QStringLiteral("9600,n,8,1")); // sent before the switch
    QCOMPARE(device.line().text(), QStringLiteral("1200,o,7,1"));
    QVERIFY(!device.programming());

    // The new word is what the device reports; check 06^0A^08 = 04.
    QCOMPARE(feed(device, kCommand, 2), kCommand + hex("060A0804"));
}

void TestDevice::commandGap_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("0.4 s inside the command") << 0.4 << kAnswer;
    // The first five bytes end at 10.004 s, and the rest starts gap seconds later. A 0.4 s gap
    // keeps the command whole, while 0.6 s breaks it, leaving only the five-byte echo.
    QTest::newRow("0.6 s inside the command") << 0.6 << kCommand.left(5); // the echo so far
}

void TestDevice::commandGap()
{
    QFETCH(double, gap);
    QFETCH(QByteArray, expected);

    Device device;
    QByteArray answered = feed(device, kCommand.left(5), 10);
    answered += feed(device, kCommand.mid(5), 10.004 + gap);
    QCOMPARE(answered, expected);
}

void TestDevice::wordForEveryLine()
{
    // The bytes that the device reports for four of its settings.
    QCOMPARE(Word::forLine(*Line::fromText("9600,n,8,1"), false), (Word{0x02, 0x0B}));
    QCOMPARE(Word::forLine(*Line::fromText("38400,e,7,2"), true), (Word{0x0D, 0x0D}));
    QCOMPARE(Word::forLine(*Line::fromText("1200,o,7,1"), false), (Word{0x0A, 0x08}));
    QCOMPARE(Word::forLine(*Line::fromText("19200,n,8,2"), true), (Word{0x07, 0x0C}));

    // Every speed in kSpeeds, with each framing, stop-bit count and protocol, must give a word
    // that Word::held accepts and that maps back to the same line and protocol. This makes forLine
    // and line() inverse over all these settings.
    for (int speed : kSpeeds)
        for (const char *framing : {"n,8", "e,7", "o,7"})
            for (int stop : {1, 2})
                for (bool stx : {false, true}) {
                    const Line line = *Line::fromText(QStringLiteral("%1,%2,%3")
                                                          .arg(speed)
                                                          .arg(QLatin1String(framing))
                                                          .arg(stop));
                    const Word word = Word::forLine(line, stx);
                    QVERIFY(Word::held(word.format, word.speed).has_value());
                    QCOMPARE(word.line(), line);
                    QCOMPARE(word.stxProtocol(), stx);
                }
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
