/*
 * Tests `RecebeResposta`, which gathers a reply from a port until a closing byte, a quiet gap or a
 * time limit, and also tests the `Espera` wait. Most cases run on a `VirtualClock`, with a
 * `ScriptedPort` that delivers bytes at chosen virtual times, so that deadlines and gaps can be
 * checked exactly. `ReadingsClock` puts a reading on a deadline exactly, and `CountingPump` counts
 * how often the receiver turns the event pump. The last test uses a real clock and a
 * pseudo-terminal, to show that a silent wait sleeps instead of spinning.
 */
#include "link/event_pump.h"
#include "link/link.h"
#include "link/posix/posix_serial_port.h"
#include "link/virtual_clock.h"
#include "link/waits.h"
#include "tests/support/fixed_ports.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/pump_kinds.h"
#include "tests/support/scripted_port.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Counts the turns of another pump and passes its waits on.
class CountingPump final : public EventPump
{
public:
    // With no inner pump it wraps a `NullEventPump`, so it only counts.
    explicit CountingPump(std::unique_ptr<EventPump> inner = std::make_unique<NullEventPump>())
        : m_inner(std::move(inner))
    {}
    void processEvents() override
    {
        // Only `processEvents` calls are counted. Waits pass through uncounted.
        ++turns;
        m_inner->processEvents();
    }
    void waitFor(int descriptor, bool forWriting, double seconds) override
    {
        m_inner->waitFor(descriptor, forWriting, seconds);
    }
    int turns = 0;

private:
    std::unique_ptr<EventPump> m_inner;
};

// A local port on a pseudo-terminal, open at 9600,n,8,1, whose device end the test writes to,
// with a lock directory of its own.
struct PtyLine
{
    // The members are built in this order because `port` needs the directory and the lock path.
    // They are destroyed in reverse, so the port closes before the terminal does.
    PseudoTerminal pty;
    FixedPorts ports{pty.slavePath()};
    QTemporaryDir locks;
    PosixSerialPort port{ports, locks.path()};
    PtyLine() { port.setPortOpen(true); }
};

// A clock that hands out prepared readings, to put a reading exactly on a deadline.
class ReadingsClock final : public Clock
{
public:
    explicit ReadingsClock(QList<double> readings)
        : m_readings(std::move(readings))
    {}
    double secondsSinceMidnight() override
    {
        ++reads;
        // Readings are used up in order, and the last one repeats for every later read.
        return m_readings.size() > 1 ? m_readings.takeFirst() : m_readings.first();
    }
    void sleep(double) override {}
    void sleepUntilInput(SerialPort &, EventPump &, double) override {}
    int reads = 0;

private:
    QList<double> m_readings;
};

// Turns text such as "4155" into bytes, so rows can spell out control bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class TestReceiver : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void timeoutNeedsTheDeadlinePassed();
    void timeoutReturnsJustAfterTheLimit();
    void replyKeepsArrivingWithShortGaps();
    void replySplitByLongPauseLeavesTheRest();
    void settleEndsSixtyToEightyMillisecondsAfterLastByte();
    void lineThatNeverGoesQuietEndsTheCollection();
    void pumpsOncePerPollAndPerCharacter();
    void esperaCrossesMidnight();
    void receiveCrossesMidnight();
    void esperaHoldsForItsTime();
    void realWaitsSleep_data();
    void realWaitsSleep();
};

void TestReceiver::outcomes_data()
{
    QTest::addColumn<QByteArray>("arriving");
    QTest::addColumn<int>("keepRight");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("status");

    // Each row's bytes arrive 30 ms into a 0.1 s limit. With nothing at all, the status is a
    // timeout and the text is empty.
    QTest::newRow("nothing") << QByteArray() << 0 << QByteArray() << kStatusTimeout;
    QTest::newRow("probe echo") << hex("55") << 0 << hex("55") << kStatusOk;
    QTest::newRow("noise then U") << hex("01fe55") << 0 << hex("01fe55") << kStatusOk;
    // A 'U' ends the parse, and what follows it stays out of the reply.
    QTest::newRow("U ends the parse") << hex("5541") << 0 << hex("55") << kStatusOk;
    QTest::newRow("ack last") << hex("414206") << 0 << hex("414206") << kStatusOk;
    // A NAK (0x15) also ends the parse, as the last byte kept.
    QTest::newRow("nak then more") << hex("411541") << 0 << hex("4115") << kStatusOk;
    // After ACK come two data bytes and a check byte, which is the XOR of ACK and both data bytes:
    // 0x06 ^ 0x0b ^ 0x02 = 0x0f. The check byte matches, and it is dropped from the text.
    QTest::newRow("good frame") << hex("4142060b020f") << 0 << hex("4142060b02") << kStatusOk;
    // 0x10 is not 0x0f, so the status is a check error and the text is cleared.
    QTest::newRow("bad check") << hex("4142060b0210") << 0 << QByteArray() << kStatusBcc;
    // ACK with only one byte after it ends with an empty status, neither ok nor an error.
    QTest::newRow("ack and one byte") << hex("41060b") << 0 << hex("41060b") << QString();
    // Inside the two data bytes after ACK, a 'U' and a NAK are plain data. The check byte here is
    // their XOR with ACK.
    QTest::newRow("U, NAK inside frame are data")
        << hex("065515") + QByteArray(1, char(0x06 ^ 0x55 ^ 0x15)) << 0 << hex("065515")
        << kStatusOk;
    QTest::newRow("plain characters") << QByteArray("abc") << 0 << QByteArray("abc") << kStatusOk;
    QTest::newRow("lower-case u is ordinary")
        << QByteArray("uv") << 0 << QByteArray("uv") << kStatusOk;
    // `keepRight` keeps the last byte before parsing. The leading 'A' is gone, and 'U' closes the
    // reply.
    QTest::newRow("keepRight trims before the parse") << hex("4155") << 1 << hex("55") << kStatusOk;
    // A `keepRight` longer than the reply keeps all of it.
    QTest::newRow("keepRight longer than reply") << hex("4155") << 9 << hex("4155") << kStatusOk;
    QTest::newRow("all byte values pass")
        << QByteArray("\x00\x7f\x80\xff", 4) << 0 << QByteArray("\x00\x7f\x80\xff", 4) << kStatusOk;
}

void TestReceiver::outcomes()
{
    QFETCH(QByteArray, arriving);
    QFETCH(int, keepRight);
    QFETCH(QByteArray, reply);
    QFETCH(QString, status);

    VirtualClock clock;
    ScriptedPort port(clock);
    NullEventPump pump;
    // One arrival at 30 ms, well inside the 0.1 s limit used below.
    port.arriveAt(0.03, arriving);

    const Reply got = RecebeResposta(Link{port, clock, pump}, 0.1, keepRight);
    QCOMPARE(got.text.toHex(' '), reply.toHex(' '));
    QCOMPARE(got.status, status);
}

void TestReceiver::timeoutNeedsTheDeadlinePassed()
{
    // Start 0.5, limit 0.25: a reading of exactly 0.75 is still in time, the next one is not.
    ReadingsClock clock({0.5, 0.6, 0.75, 0.75, 0.7500001});
    // The scripted port needs a clock of its own. The receiver reads time only from
    // `ReadingsClock`.
    VirtualClock unused;
    ScriptedPort port(unused);
    NullEventPump pump;

    const Reply got = RecebeResposta(Link{port, clock, pump}, 0.25);
    QCOMPARE(got.status, kStatusTimeout);
    // Five reads: the start, then checks at 0.6, 0.75, 0.75 and 0.7500001. Only the last is past
    // 0.75, so equal to the deadline still counts as in time.
    QCOMPARE(clock.reads, 5);
}

void TestReceiver::timeoutReturnsJustAfterTheLimit()
{
    VirtualClock clock;
    ScriptedPort port(clock);
    NullEventPump pump;

    RecebeResposta(Link{port, clock, pump}, 0.1);
    // The receiver must pass the limit, but by less than 1.5 ms of virtual time.
    QVERIFY2(clock.elapsed() > 0.1 && clock.elapsed() < 0.1015,
             qPrintable(QString::number(clock.elapsed())));
}

void TestReceiver::replyKeepsArrivingWithShortGaps()
{
    // First byte 50 ms into a 0.1 s limit, then one every 50 ms for 300 ms: all of it is one reply.
    VirtualClock clock;
    ScriptedPort port(clock);
    NullEventPump pump;
    QByteArray sent;
    // Seven bytes, 'a' to 'g', at 0.05 s through 0.35 s. Each 50 ms gap is shorter than the quiet
    // gap that ends a reply.
    for (int i = 0; i <= 6; ++i) {
        const QByteArray byte(1, char('a' + i));
        port.arriveAt(0.05 + 0.05 * i, byte);
        sent += byte;
    }

    const Reply got = RecebeResposta(Link{port, clock, pump}, 0.1);
    QCOMPARE(got.text, sent);
    QCOMPARE(got.status, kStatusOk);
}

void TestReceiver::replySplitByLongPauseLeavesTheRest()
{
    VirtualClock clock;
    ScriptedPort port(clock);
    NullEventPump pump;
    port.arriveAt(0.01, "ab");
    // 'U' comes 90 ms after "ab", later than the quiet gap that ends the reply, so it is not part
    // of it.
    port.arriveAt(0.01 + 0.09, "U");

    const Reply got = RecebeResposta(Link{port, clock, pump}, 0.1);
    QCOMPARE(got.text, QByteArray("ab"));
    // Advancing the clock delivers any scripted arrival still due, so the count shows that 'U' was
    // left for the next read.
    clock.advance(0.1);
    QCOMPARE(port.inBufferCount(), 1);
}

void TestReceiver::settleEndsSixtyToEightyMillisecondsAfterLastByte()
{
    VirtualClock clock;
    ScriptedPort port(clock);
    NullEventPump pump;
    port.arriveAt(0.02, "a");
    port.arriveAt(0.055, "b");

    RecebeResposta(Link{port, clock, pump}, 0.1);
    const double afterLast = clock.elapsed() - 0.055;
    // The last byte arrives at 55 ms. The reply must end between 60 ms and 81.5 ms after it.
    QVERIFY2(afterLast >= 0.06 && afterLast <= 0.0815, qPrintable(QString::number(afterLast)));
}

void TestReceiver::lineThatNeverGoesQuietEndsTheCollection()
{
    // A byte every 8 ms for a minute, from 30 ms on: the reception ends a second into it.
    VirtualClock clock;
    ScriptedPort port(clock);
    NullEventPump pump;
    QByteArray sent;
    // 7500 bytes at 8 ms apart cover 60 s, so the line never has a quiet gap.
    for (int i = 0; i < 7500; ++i) {
        port.arriveAt(0.03 + 0.008 * i, QByteArray(1, char('a' + i % 20)));
        sent.append(char('a' + i % 20));
    }

    const Reply got = RecebeResposta(Link{port, clock, pump}, 0.1);
    // The first byte comes at 0.03 s, and the collection stops about one second later, between
    // 1.03 s and 1.06 s.
    QVERIFY2(clock.elapsed() > 1.03 && clock.elapsed() < 1.06,
             qPrintable(QString::number(clock.elapsed())));
    // One second at 8 ms a byte is about 125 bytes. The reply must be a prefix of what was sent.
    QVERIFY(got.text.size() > 100 && sent.startsWith(got.text));
    QCOMPARE(got.status, kStatusOk);
}

void TestReceiver::pumpsOncePerPollAndPerCharacter()
{
    VirtualClock clock;
    ScriptedPort port(clock);
    CountingPump pump;
    port.arriveAt(0, "abc");

    RecebeResposta(Link{port, clock, pump}, 0.1);
    QCOMPARE(pump.turns, 3 + 3); // three quiet settle polls, three characters

    pump.turns = 0;
    const double start = clock.elapsed();
    RecebeResposta(Link{port, clock, pump}, 0.1);
    // No answer: one turn per first-byte poll, and virtual time moves a tick per poll.
    const double polls = (clock.elapsed() - start) / VirtualClock::kTick;
    // Two extra turns are allowed over one per tick-long poll.
    QVERIFY(pump.turns >= polls && pump.turns <= polls + 2);
}

void TestReceiver::esperaCrossesMidnight()
{
    // 86399.95 s is 50 ms before the 86400 s of a day, so a 0.1 s wait runs past midnight.
    VirtualClock clock(86399.95);
    Espera(clock, 0.1);
    QVERIFY2(clock.elapsed() >= 0.1 && clock.elapsed() < 0.1 + 1e-6,
             qPrintable(QString::number(clock.elapsed())));
    // After midnight the clock reads from zero again, yet the elapsed time is still a whole 0.1 s.
    QVERIFY(clock.secondsSinceMidnight() < 1);
}

void TestReceiver::receiveCrossesMidnight()
{
    {
        VirtualClock clock(86399.95);
        ScriptedPort port(clock);
        NullEventPump pump;
        const Reply got = RecebeResposta(Link{port, clock, pump}, 0.1);
        QCOMPARE(got.status, kStatusTimeout);
        QVERIFY(clock.elapsed() > 0.1 && clock.elapsed() < 0.1015);
    }
    {
        VirtualClock clock(86399.95);
        ScriptedPort port(clock);
        NullEventPump pump;
        port.arriveAt(0.09, "U");
        const Reply got = RecebeResposta(Link{port, clock, pump}, 0.1);
        QCOMPARE(got.text, QByteArray("U"));
    }
}

void TestReceiver::esperaHoldsForItsTime()
{
    VirtualClock clock;
    // A zero or negative time does not move the clock at all.
    Espera(clock, 0);
    QCOMPARE(clock.elapsed(), 0.0);
    Espera(clock, -1);
    QCOMPARE(clock.elapsed(), 0.0);
    Espera(clock, 0.7);
    QVERIFY(qAbs(clock.elapsed() - 0.7) < 1e-6);
}

void TestReceiver::realWaitsSleep_data()
{
    // One row per kind of event pump, from the shared test support.
    pumpkinds::addRows();
}

void TestReceiver::realWaitsSleep()
{
    QFETCH(QString, kind);
    PtyLine line;
    SystemClock clock;
    CountingPump pump(pumpkinds::make(kind));
    const Link link{line.port, clock, pump};

    // Silence: the wait sleeps to its limit and wakes once past it, not a thousand times a second.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(RecebeResposta(link, 0.1).status, kStatusTimeout);
    QVERIFY2(timer.nsecsElapsed() > 100'000'000, qPrintable(QString::number(timer.elapsed())));
    // More than five pump turns in 100 ms would mean the wait polls instead of sleeping.
    QVERIFY2(pump.turns <= 5, qPrintable(QString::number(pump.turns)));

    // A byte 50 ms into a 5 s limit wakes the wait: then three settle polls and one character.
    pump.turns = 0;
    ssize_t written = 0;
    // Another thread plays the device: it writes 'U' on the master end 50 ms after the receive
    // starts.
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        written = ::write(line.pty.master(), "U", 1);
    });
    timer.restart();
    const Reply reply = RecebeResposta(link, 5.0);
    device.join();
    QCOMPARE(written, ssize_t(1));
    QCOMPARE(reply.text, QByteArray("U"));
    // Ending well before the 5 s limit shows that the byte woke the wait.
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    // Four turns before the byte, three quiet settle polls, and one turn for the character.
    QVERIFY2(pump.turns <= 4 + 3 + 1, qPrintable(QString::number(pump.turns)));
}

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"
