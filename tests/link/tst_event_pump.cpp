#include "link/event_pump.h"
#include "tests/support/pump_kinds.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <thread>
#include <unistd.h>

namespace {

// A pipe whose read end is the descriptor a wait watches.
struct Pipe
{
    int ends[2] = {-1, -1};
    Pipe() { QVERIFY(::pipe(ends) == 0); }
    ~Pipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    int readEnd() const { return ends[0]; }
    void writeByte() const { QCOMPARE(::write(ends[1], "U", 1), ssize_t(1)); }
};

} // namespace

class TestEventPump : public QObject
{
    Q_OBJECT

private slots:
    void wakesForTheDescriptor_data();
    void wakesForTheDescriptor();
    void sleepsThroughItsTime_data();
    void sleepsThroughItsTime();
    void windowThreadWakesForAnEvent();
};

void TestEventPump::wakesForTheDescriptor_data()
{
    pumpkinds::addRows();
}

void TestEventPump::wakesForTheDescriptor()
{
    QFETCH(QString, kind);
    const auto pump = pumpkinds::make(kind);
    Pipe pipe;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pipe.writeByte();
    });
    QElapsedTimer timer;
    timer.start();
    pump->waitFor(pipe.readEnd(), false, 10.0);
    const qint64 elapsed = timer.elapsed();
    writer.join();
    // Woken by the byte, not by the time: far below the ten seconds asked for.
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
}

void TestEventPump::sleepsThroughItsTime_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("descriptor");
    QTest::newRow("without windows, quiet descriptor") << "null" << true;
    QTest::newRow("without windows, time alone") << "null" << false;
    QTest::newRow("window thread, quiet descriptor") << "qt" << true;
    QTest::newRow("window thread, time alone") << "qt" << false;
}

void TestEventPump::sleepsThroughItsTime()
{
    QFETCH(QString, kind);
    QFETCH(bool, descriptor);
    const auto pump = pumpkinds::make(kind);
    Pipe pipe;
    QElapsedTimer timer;
    timer.start();
    pump->waitFor(descriptor ? pipe.readEnd() : -1, false, 0.1);
    // A wait for a deadline must not end before it: the receiver's limit is "passed", not "near".
    QVERIFY2(timer.nsecsElapsed() >= 100'000'000, qPrintable(QString::number(timer.elapsed())));
}

void TestEventPump::windowThreadWakesForAnEvent()
{
    QtEventPump pump;
    Pipe pipe;
    bool handled = false;
    QTimer::singleShot(30, this, [&] { handled = true; });
    QElapsedTimer timer;
    timer.start();
    while (!handled && timer.elapsed() < 5000)
        pump.waitFor(pipe.readEnd(), false, 10.0);
    // The window's timer ran inside the wait, and the wait ended for it.
    QVERIFY(handled);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestEventPump)
#include "tst_event_pump.moc"
