/*
 * Checks how linetermios turns LineSettings into a termios, and how it judges what a device reads
 * back. forLine takes the termios a line had and the wanted settings; it gives the termios to
 * apply, or nothing when the speed is not one the device runs. holds compares that wanted termios
 * with a read-back copy that a test has altered the way a device might. The rows accept losing the
 * data-bit size, or losing parity as a whole. They refuse a changed speed, changed stop bits, a
 * flipped parity sense, and flow control or echo coming back.
 */
#include "link/line_settings.h"
#include "link/posix/line_termios.h"

#include <QTest>
#include <termios.h>

// What a device may make of the termios it is given, and whether the line then runs as asked.
class TestLineTermios : public QObject
{
    Q_OBJECT

private slots:
    void speedCode_data();
    void speedCode();
    void holds_data();
    void holds();
};

void TestLineTermios::speedCode_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("code"); // -1: refused

    QTest::newRow("1200") << 1200 << int(B1200);
    QTest::newRow("2400") << 2400 << int(B2400);
    QTest::newRow("4800") << 4800 << int(B4800);
    QTest::newRow("9600") << 9600 << int(B9600);
    QTest::newRow("19200") << 19200 << int(B19200);
    QTest::newRow("38400") << 38400 << int(B38400);
    QTest::newRow("57600, not the device's") << 57600 << -1;
    QTest::newRow("300, not the device's") << 300 << -1;
    QTest::newRow("zero") << 0 << -1;
}

// Each speed runs the line at its own code; any other is refused, never run at some default.
void TestLineTermios::speedCode()
{
    QFETCH(int, baudRate);
    QFETCH(int, code);

    LineSettings line;
    line.baudRate = baudRate;
    termios before{};
    // B600 is none of the expected codes, so a speed found in the result came from the settings,
    // not from `before`.
    cfsetspeed(&before, B600);
    const std::optional<termios> wanted = linetermios::forLine(before, line);
    if (code < 0) {
        QVERIFY(!wanted);
        return;
    }
    QVERIFY(wanted);
    // The result must carry the code in both the input and the output speed.
    QCOMPARE(int(cfgetispeed(&*wanted)), code);
    QCOMPARE(int(cfgetospeed(&*wanted)), code);
}

void TestLineTermios::holds_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<uint>("cflagOn");  // set in what reads back
    QTest::addColumn<uint>("cflagOff"); // cleared in what reads back
    QTest::addColumn<uint>("iflagOn");
    QTest::addColumn<uint>("lflagOn");
    QTest::addColumn<int>("speed"); // what reads back; 0 for the speed asked
    QTest::addColumn<bool>("holds");

    QTest::newRow("as asked") << "38400,o,7,2" << 0u << 0u << 0u << 0u << 0 << true;
    QTest::newRow("pty: no data bits, no parity enable")
        << "38400,e,7,2" << uint(CS8) << uint(PARENB) << 0u << 0u << 0 << true;
    // Only PARENB is lost; PARODD stays set as asked, and that still holds.
    QTest::newRow("pty: odd parity sense kept alone")
        << "1200,o,7,1" << uint(CS8) << uint(PARENB) << 0u << 0u << 0 << true;
    QTest::newRow("adapter without parity")
        << "9600,o,7,1" << uint(CS8) << uint(PARENB | PARODD) << 0u << 0u << 0 << true;
    QTest::newRow("adapter without 7 data bits")
        << "9600,e,7,1" << uint(CS8) << 0u << 0u << 0u << 0 << true;
    // The read-back output speed is 9600 where 38400 was asked.
    QTest::newRow("speed refused") << "38400,n,8,2" << 0u << 0u << 0u << 0u << int(B9600) << false;
    QTest::newRow("stop bits refused")
        << "38400,n,8,2" << 0u << uint(CSTOPB) << 0u << 0u << 0 << false;
    // Parity that stays enabled but flips from odd to even is refused, unlike the rows where
    // PARENB goes away.
    QTest::newRow("parity sense refused")
        << "4800,o,7,1" << 0u << uint(PARODD) << 0u << 0u << 0 << false;
    QTest::newRow("hardware flow control kept")
        << "9600,n,8,1" << uint(CRTSCTS) << 0u << 0u << 0u << 0 << false;
    QTest::newRow("software flow control kept")
        << "9600,n,8,1" << 0u << 0u << uint(IXON) << 0u << 0 << false;
    QTest::newRow("echo kept") << "9600,n,8,1" << 0u << 0u << 0u << uint(ECHO) << 0 << false;
}

void TestLineTermios::holds()
{
    QFETCH(QString, settings);
    QFETCH(uint, cflagOn);
    QFETCH(uint, cflagOff);
    QFETCH(uint, iflagOn);
    QFETCH(uint, lflagOn);
    QFETCH(int, speed);
    QFETCH(bool, holds);

    // A line in a cooked state, as another program could have left it.
    termios before{};
    // The line starts with IXON and ECHO set, so in the rows that put them back, the wanted
    // termios lacks them.
    before.c_iflag = ICRNL | IXON;
    before.c_oflag = OPOST | ONLCR;
    before.c_cflag = CS7 | PARENB | CREAD | HUPCL;
    before.c_lflag = ICANON | ECHO | ISIG;
    cfsetspeed(&before, B600);

    // Every row names a speed that forLine accepts, so its result is dereferenced without a check.
    const termios wanted = *linetermios::forLine(before, LineSettings::parse(settings));
    termios seen = wanted;
    // CSIZE is a multi-bit field: it is cleared first so that the row's size replaces the wanted
    // size instead of mixing with it.
    if (cflagOn & CSIZE)
        seen.c_cflag &= ~CSIZE;
    seen.c_cflag = (seen.c_cflag | cflagOn) & ~cflagOff;
    seen.c_iflag |= iflagOn;
    seen.c_lflag |= lflagOn;
    // Only the output speed is altered, which is enough for holds to refuse.
    if (speed != 0)
        cfsetospeed(&seen, speed_t(speed));

    QCOMPARE(linetermios::holds(wanted, seen), holds);
}

QTEST_GUILESS_MAIN(TestLineTermios)
#include "tst_line_termios.moc"
