/*
 * Checks linetermios::holds, which judges whether a termios read back from a device still runs the
 * line that forLine asked for. Each row starts from a cooked line and takes forLine's termios for
 * the settings. It then alters a copy by setting or clearing flags or changing the output speed,
 * and compares holds on the pair with the row's verdict. Losing the data-bit size or all parity is
 * accepted. Another speed, other stop bits, another parity sense, flow control or echo is refused.
 */
#include "line_settings.h"
#include "line_termios.h"

#include <QTest>
#include <termios.h>

// What a device may make of the termios it is given, and whether the line then runs as asked.
class TestLineTermios : public QObject
{
    Q_OBJECT

private slots:
    void holds_data();
    void holds();
};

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
    // PARENB is lost but PARODD stays set, and the line still holds.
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
    // Parity still enabled with its sense flipped to even is refused.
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
    // IXON and ECHO start set, so in the rows that add them back, the wanted termios lacks them.
    before.c_iflag = ICRNL | IXON;
    before.c_oflag = OPOST | ONLCR;
    before.c_cflag = CS7 | PARENB | CREAD | HUPCL;
    before.c_lflag = ICANON | ECHO | ISIG;
    cfsetspeed(&before, B600);

    // forLine here yields the termios itself, with no empty result to check.
    const termios wanted = linetermios::forLine(before, LineSettings::parse(settings));
    termios seen = wanted;
    // CSIZE is a multi-bit field, cleared so that the row's size replaces the wanted one rather
    // than being ORed into it.
    if (cflagOn & CSIZE)
        seen.c_cflag &= ~CSIZE;
    seen.c_cflag = (seen.c_cflag | cflagOn) & ~cflagOff;
    seen.c_iflag |= iflagOn;
    seen.c_lflag |= lflagOn;
    if (speed != 0)
        cfsetospeed(&seen, speed_t(speed));

    QCOMPARE(linetermios::holds(wanted, seen), holds);
}

QTEST_GUILESS_MAIN(TestLineTermios)
#include "tst_linetermios.moc"
