/*
 * Checks the texts each progress row shows through cli::ProgressSink while CliBench drives the
 * port work in virtual time. RecordingSink keeps, per row number, every text in the order it
 * arrived; candidates() and attempts() build the expected search and write messages, so each
 * expected list reads as the stages a port goes through followed by its result line. Rows are
 * checked for one port, for several ports with one row each, and for the repeat loop, whose
 * messages carry the device's running number.
 */
#include "cli/command_line.h"
#include "cli/progress_sink.h"
#include "cli/repeat_loop.h"
#include "tests/cli/cli_bench.h"

#include <QMap>
#include <QTest>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Every row's texts in the order shown.
class RecordingSink final : public cli::ProgressSink
{
public:
    // Called from the ports' threads at once, so the map is guarded; repeated texts are kept, not
    // merged.
    void show(int row, const QString &text) override
    {
        const std::lock_guard lock(m_mutex);
        m_rows[row].append(text);
    }
    // A row that never showed anything gives an empty list.
    QStringList row(int row) const { return m_rows.value(row); }

private:
    std::mutex m_mutex;
    QMap<int, QStringList> m_rows;
};

// Inclusive range: candidates("reading", 1, 23) gives 23 texts, "reading: candidate 1 of 36"
// through "reading: candidate 23 of 36"; the total of 36 is fixed in the text.
QStringList candidates(const QString &stage, int from, int to)
{
    QStringList texts;
    for (int i = from; i <= to; ++i)
        texts << u"%1: candidate %2 of 36"_s.arg(stage).arg(i);
    return texts;
}

// One "writing: attempt n of 3" per number given, so a gap such as {1, 3} can be expected.
QStringList attempts(std::initializer_list<int> numbers)
{
    QStringList texts;
    for (int n : numbers)
        texts << u"writing: attempt %1 of 3"_s.arg(n);
    return texts;
}

} // namespace

// The progress rows come from what the operations tell the view: the candidates the search tries
// and the attempts the write starts.
class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void rowPerPort();
    void repeatSaysWhatItWaitsFor();
};

void TestProgress::rows_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("shown");

    // Both commands work on port "dev", which each row's entry defines; the write asks for
    // 9600,n,8,1 with cr.
    const QString read = u"read --port dev"_s;
    const QString write = u"write --port dev --config 9600,n,8,1 --protocol cr"_s;
    // The search ends by filling the bar up to its end: no candidate after the device's shows.
    QTest::newRow("found at 23") << u"9600,n,8,1 cr"_s << read
                                 << candidates(u"reading"_s, 1, 23) +
                                        QStringList{u"9600,n,8,1  cr"_s};
    // A silent device makes the search run through all 36 candidates before the not-connected
    // result.
    QTest::newRow("nothing found")
        << u"9600,n,8,1 cr silent"_s << read
        << candidates(u"reading"_s, 1, 36) + QStringList{u"Varlo não conectado"_s};
    // The search stops at the device's candidate, the 14th, and the failed read exchange shows as
    // a timeout.
    QTest::newRow("failed read exchange")
        << u"4800,o,7,2 cr probe-only"_s << read
        << candidates(u"reading"_s, 1, 14) +
               QStringList{u"Varlo não conectado (Erro de timeout)"_s};
    // The check tries what was written first.
    QTest::newRow("written and checked")
        << u"2400,o,7,1 stx"_s << write
        << candidates(u"reading"_s, 1, 7) + attempts({1}) + candidates(u"checking"_s, 1, 1) +
               QStringList{u"9600,n,8,1  cr  Varlo configurado com sucesso"_s};
    // --try-first puts 38400,n,8,2 in front, so it is candidate 1 though it is the last one in the
    // usual order.
    QTest::newRow("tried first") << u"38400,n,8,2 cr"_s << read + u" --try-first 38400,n,8,2"_s
                                 << candidates(u"reading"_s, 1, 1) +
                                        QStringList{u"38400,n,8,2  cr"_s};
    // All three attempts are refused, so every attempt number shows before the NAK result and no
    // checking stage follows.
    QTest::newRow("three refusals")
        << u"2400,o,7,1 stx nak-write"_s << write
        << candidates(u"reading"_s, 1, 7) + attempts({1, 2, 3}) +
               QStringList{
                   u"2400,o,7,1  stx  Varlo não conectado ou porta COM inválida (Erro - <NAK>)"_s};
    // A poll that times out costs two attempt numbers.
    QTest::newRow("polls unanswered")
        << u"2400,o,7,1 stx no-enq-answer"_s << write
        << candidates(u"reading"_s, 1, 7) + attempts({1, 3}) +
               QStringList{u"2400,o,7,1  stx  Varlo não conectado ou porta COM inválida (Erro de "
                           u"timeout)"_s};
}

void TestProgress::rows()
{
    QFETCH(QString, entry);
    QFETCH(QString, arguments);
    QFETCH(QStringList, shown);

    // A fresh bench per row, so each device starts at its own settings and at virtual time zero.
    CliBench bench;
    bench.add(u"dev"_s, entry);
    RecordingSink sink;
    // One --port gives one row, row 0; the exit status is not looked at here.
    bench.runPorts(arguments.split(u' '), sink);
    QCOMPARE(sink.row(0), shown);
}

void TestProgress::rowPerPort()
{
    // Rows follow the order of --port, so a, b and c are rows 0, 1 and 2.
    CliBench bench;
    bench.add(u"a"_s, u"1200,o,7,2 cr"_s);
    bench.add(u"b"_s, u"busy"_s);
    bench.add(u"c"_s, u"1200,e,7,1 cr"_s);
    RecordingSink sink;
    bench.runPorts(u"read --port a --port b --port c"_s.split(u' '), sink);
    // 1200,o,7,2 is the second candidate and 1200,e,7,1 the third, so those rows stop at 2 and 3;
    // the held port b still shows candidate 1 before its in-use result.
    QCOMPARE(sink.row(0), candidates(u"reading"_s, 1, 2) + QStringList{u"1200,o,7,2  cr"_s});
    QCOMPARE(sink.row(1), candidates(u"reading"_s, 1, 1) +
                              QStringList{u"Porta COM selecionada está sendo utilizada."_s});
    QCOMPARE(sink.row(2), candidates(u"reading"_s, 1, 3) + QStringList{u"1200,e,7,1  cr"_s});
}

void TestProgress::repeatSaysWhatItWaitsFor()
{
    CliBench bench;
    // The port fails to open at first, a device appears at virtual second 1 and the line goes
    // silent at 10; the stop at 12 falls while the loop searches for a second device.
    bench.addVisits(u"dev"_s, {{0, u"gone"_s}, {1, u"1200,o,7,2 cr"_s}, {10, u"nothing"_s}});
    bench.stopAt(12);
    // RepeatLoop is driven directly instead of through run(), so the sink sees the loop's own
    // messages for the one port.
    const auto invocation = std::get<cli::Invocation>(cli::parseCommandLine(
        u"write --repeat --port dev --config 1200,o,7,1 --protocol cr"_s.split(u' ')));
    const cli::Work work{invocation.write, {}};
    RecordingSink sink;
    const cli::Services services = bench.services();
    int reported = 0;
    // The callback is counted once per reported device; only device 1 is written, so one report is
    // expected.
    cli::RepeatLoop(invocation.ports.first(), work, services, &sink,
                    [&](int, const cli::PortResult &) { ++reported; })
        .run();
    QCOMPARE(reported, 1);
    QStringList shown = sink.row(0);
    // The same text shown on many retries is collapsed, so only the order of distinct messages is
    // checked.
    shown.removeDuplicates();
    // With nobody answering, the search for device 2 runs through all 36 candidates before the
    // stop ends it.
    QCOMPARE(shown, QStringList{u"waiting for device 1: reading: candidate 1 of 36"_s}
                        << u"device 1: waiting for the port to come back"_s
                        << u"waiting for device 1: reading: candidate 2 of 36"_s
                        << u"device 1: writing: attempt 1 of 3"_s
                        << u"device 1: checking: candidate 1 of 36"_s
                        << u"device 1: done, waiting until it is taken away"_s
                        << u"waiting for device 2: reading: candidate 1 of 36"_s
                        << candidates(u"waiting for device 2: reading"_s, 2, 36));
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
