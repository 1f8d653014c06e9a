/*
 * Tests the byte messages of the link protocol, the frame that writes a configuration, and the
 * parsing of replies. `writeFrames` encodes each `ConfigChoice` through `encodeConfig` and passes
 * the result to `wire::writeFrame`. `probeEcho` and `readAnswer` check how a received `Reply` or
 * raw text is judged. Each `_data` slot builds a QtTest table whose rows drive the slot of the
 * same name, one row per case.
 */
#include "link/config_word.h"
#include "link/protocol.h"
#include "link/waits.h"

#include <QTest>

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void messages();
    void writeFrames_data();
    void writeFrames();
    void probeEcho_data();
    void probeEcho();
    void readAnswer_data();
    void readAnswer();
};

void TestProtocol::messages()
{
    QCOMPARE(wire::probe(), QByteArray("U"));
    // The programming command is compared byte for byte. Its echo, and not this literal, is what
    // `readAnswer` later expects at the start of an answer.
    QCOMPARE(wire::programmingCommand(), QByteArray("\x22MleonZvlj"));
    QCOMPARE(wire::programmingCommand().size(), 10);
    QCOMPARE(wire::endCommand(), QByteArray("\x22"
                                            "F"));
    QCOMPARE(wire::poll(), QByteArray("\x05"));
}

void TestProtocol::writeFrames_data()
{
    QTest::addColumn<ConfigChoice>("choice");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("label");

    // The first field of `ConfigChoice` is a speed index, as the rows pair it with its text: 0
    // gives 1200, 3 gives 9600, 4 gives 19200 and 5 gives 38400. The third and fourth frame bytes,
    // such as 02 0b here, are the format and speed bytes that `readAnswer` gets back.
    QTest::newRow("9600,n,8,1 cr")
        << ConfigChoice{3, false, true, false, false} << QByteArray::fromHex("2250020b59")
        << "9600,n,8,1" << kProtocolCrLabel;
    QTest::newRow("38400,e,7,2 stx")
        << ConfigChoice{5, true, false, true, true} << QByteArray::fromHex("22500d0d50")
        << "38400,e,7,2" << kProtocolStxLabel;
    QTest::newRow("1200,o,7,1 cr")
        << ConfigChoice{0, true, true, false, false} << QByteArray::fromHex("22500a0852")
        << "1200,o,7,1" << kProtocolCrLabel;
    QTest::newRow("19200,n,8,2 stx")
        << ConfigChoice{4, false, false, false, true} << QByteArray::fromHex("2250070c5b")
        << "19200,n,8,2" << kProtocolStxLabel;
}

void TestProtocol::writeFrames()
{
    QFETCH(ConfigChoice, choice);
    QFETCH(QByteArray, frame);
    QFETCH(QString, settings);
    QFETCH(QString, label);

    const EncodedConfig encoded = encodeConfig(choice);
    // Both sides are compared as spaced hex, so a failure shows which byte differs.
    QCOMPARE(wire::writeFrame(encoded.formatByte, encoded.speedByte).toHex(' '), frame.toHex(' '));
    QCOMPARE(encoded.settingsText, settings);
    QCOMPARE(encoded.protocolLabel, label);
}

void TestProtocol::probeEcho_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("echo");

    QTest::newRow("U") << QByteArray("U") << kStatusOk << true;
    // Only a reply that is exactly "U" counts as the probe echo. A byte before it, or a lower-case
    // u, does not count, even with an ok status.
    QTest::newRow("byte before U") << QByteArray("xU") << kStatusOk << false;
    QTest::newRow("lower case") << QByteArray("u") << kStatusOk << false;
    // A timeout carries empty text and is never an echo.
    QTest::newRow("timeout") << QByteArray() << kStatusTimeout << false;
}

void TestProtocol::probeEcho()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, status);
    QFETCH(bool, echo);
    QCOMPARE(wire::isProbeEcho(Reply{text, status}), echo);
}

void TestProtocol::readAnswer_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("good");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("speed");

    // The ten-byte command echo plus ACK (0x06) makes eleven bytes. A good answer needs two more:
    // the format byte and then the speed byte.
    const QByteArray echoAck = QByteArray("\x22MleonZvlj\x06");
    QTest::newRow("echo, ack, two bytes") << echoAck + "\x02\x0b" << true << 0x02 << 0x0b;
    // Only bytes 12 and 13 are read: 10 echo bytes + 1 ACK + 2 data bytes. The trailing "zz" is
    // ignored.
    QTest::newRow("bytes after the 13th are not used")
        << echoAck + "\x0d\x0dzz" << true << 0x0d << 0x0d;
    QTest::newRow("short: one byte after ack") << echoAck + "\x02" << false << 0 << 0;
    QTest::newRow("short: nothing after ack") << echoAck << false << 0 << 0;
    // Without the ACK after the echo, the same two bytes are not accepted.
    QTest::newRow("echo without ack") << QByteArray("\x22MleonZvlj\x02\x0b") << false << 0 << 0;
    QTest::newRow("nak") << QByteArray("\x15") << false << 0 << 0;
    // The echo differs from the command only in the case of its last letter, and that is enough to
    // reject it.
    QTest::newRow("wrong echo") << QByteArray("\x22MleonZvlJ\x06\x02\x0b") << false << 0 << 0;
}

void TestProtocol::readAnswer()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, good);
    QFETCH(int, format);
    QFETCH(int, speed);

    const auto bytes = wire::readAnswer(text);
    QCOMPARE(bytes.has_value(), good);
    // The format and speed bytes exist only when the answer was accepted.
    if (good) {
        QCOMPARE(int(bytes->formatByte), format);
        QCOMPARE(int(bytes->speedByte), speed);
    }
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
