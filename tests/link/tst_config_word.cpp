/*
 * Checks the decoding of a configuration word into serial settings and a protocol name. DecParaBin
 * renders the low byte of a value as eight binary digits. configurationBits joins a format byte
 * and a speed byte into one eight-character bit text, which DecodificaConfig then writes into a
 * ConfigSerial. Before each decode, the ConfigSerial is filled with marker values, so fields the
 * text does not reach show up unchanged.
 */
#include "link/config_word.h"

#include <QTest>

class TestConfigWord : public QObject
{
    Q_OBJECT

private slots:
    void decParaBin_data();
    void decParaBin();
    void decode_data();
    void decode();
    void shortBitTexts_data();
    void shortBitTexts();
};

void TestConfigWord::decParaBin_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("bits");
    QTest::newRow("0") << 0 << "00000000";
    QTest::newRow("11") << 11 << "00001011";
    QTest::newRow("255") << 255 << "11111111";
    // 300 is 0x12C: only its low byte, 0x2C, is expected, giving 00101100.
    QTest::newRow("300 keeps low byte") << 300 << "00101100";
}

void TestConfigWord::decParaBin()
{
    QFETCH(int, value);
    QFETCH(QString, bits);
    QCOMPARE(DecParaBin(value), bits);
}

void TestConfigWord::decode_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("protocol");

    // The rows expect the low nibble of format followed by the low nibble of speed, so 02 and 0B
    // give 0010 and 1011. Read from the left, a 1 in the first character means 7 data bits, and a
    // 0 means 8 data bits with no parity. A 1 in the second means two stop bits, a 1 in the third
    // odd parity, a 1 in the fourth STX, and the last three characters are the speed code.
    QTest::newRow("02 0B") << 0x02 << 0x0B << "00101011"
                           << "9600,n,8,1" << kProtocolCrDecoded;
    QTest::newRow("0D 0D") << 0x0D << 0x0D << "11011101"
                           << "38400,e,7,2" << kProtocolStxDecoded;
    QTest::newRow("0A 08") << 0x0A << 0x08 << "10101000"
                           << "1200,o,7,1" << kProtocolCrDecoded;
    QTest::newRow("high nibbles ignored") << 0xF2 << 0xFB << "00101011"
                                          << "9600,n,8,1" << kProtocolCrDecoded;
    // Speed 0x04 gives 0100: only its last three bits, 100, count, and they give 19200.
    QTest::newRow("speed bit 3 ignored") << 0x07 << 0x04 << "01110100"
                                         << "19200,n,8,2" << kProtocolStxDecoded;
    // Codes 110 and 111 name no speed: the speed keeps the value it had before the call.
    QTest::newRow("code 110") << 0x02 << 0x0E << "00101110"
                              << "kept,n,8,1" << kProtocolCrDecoded;
    QTest::newRow("code 111") << 0x08 << 0x0F << "10001111"
                              << "kept,e,7,1" << kProtocolCrDecoded;
}

void TestConfigWord::decode()
{
    QFETCH(int, format);
    QFETCH(int, speed);
    QFETCH(QString, bits);
    QFETCH(QString, settings);
    QFETCH(QString, protocol);

    QCOMPARE(configurationBits(format, speed), bits);
    // Only the speed starts at a marker; an eight-character text writes every other field.
    ConfigSerial config{QStringLiteral("kept"), {}, {}, {}, {}};
    DecodificaConfig(bits, config);
    QCOMPARE(config.settingsText(), settings);
    QCOMPARE(config.protocol, protocol);
}

void TestConfigWord::shortBitTexts_data()
{
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("protocol");

    // Outputs the text does not reach keep their values ("s", "p", "d", "t", "r").
    QTest::newRow("empty") << ""
                           << "s,p,d,t"
                           << "r";
    QTest::newRow("1") << "1"
                       << "s,p,7,t"
                       << "r";
    QTest::newRow("0") << "0"
                       << "s,n,8,t"
                       << "r";
    QTest::newRow("101") << "101"
                         << "s,o,7,1"
                         << "r";
    QTest::newRow("1011") << "1011"
                          << "s,o,7,1" << kProtocolStxDecoded;
    // Seven characters stop short of a full speed code, so the speed keeps its marker even though
    // the protocol character is decoded.
    QTest::newRow("1011101 (two code characters)") << "1011101"
                                                   << "s,o,7,1" << kProtocolStxDecoded;
    // Read as 1010x011: 7 data bits, one stop bit, odd parity, CR, and speed code 011, which is
    // 9600.
    QTest::newRow("non-zero characters count as 1") << "x0a0x011"
                                                    << "9600,o,7,1" << kProtocolCrDecoded;
}

void TestConfigWord::shortBitTexts()
{
    QFETCH(QString, bits);
    QFETCH(QString, settings);
    QFETCH(QString, protocol);

    // The markers stand for speed, parity, data bits, stop bits and protocol; settingsText joins
    // the first four with commas.
    ConfigSerial config{"s", "p", "d", "t", "r"};
    DecodificaConfig(bits, config);
    QCOMPARE(config.settingsText(), settings);
    QCOMPARE(config.protocol, protocol);
}

QTEST_GUILESS_MAIN(TestConfigWord)
#include "tst_config_word.moc"
