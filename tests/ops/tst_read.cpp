/*
 * Drives the read (ops::Verifica), the single-setting probe (ops::deviceAnswersAt) and the
 * start-up operation through a Rig, against a simulated device word, a scripted device or a
 * pseudo-terminal, on virtual time. The read walks 36 candidate settings in a fixed order, opening
 * and closing the port for each, and stops at the first that echoes the probe. The helpers turn
 * what the rig records into expected values: the port log gives the settings opened, the view log
 * gives progress values, panel texts and enable states. Each test builds its own Rig, and init()
 * clears recorded message boxes first so counts cover only the current test.
 */
#include "link/link_error.h"
#include "link/posix/line_termios.h"
#include "link/posix/posix_serial_port.h"
#include "ops/search.h"
#include "tests/ops/rig.h"
#include "tests/support/fixed_ports.h"
#include "tests/support/link_errors.h"
#include "tests/support/pseudo_terminal.h"
#include "ui/messages.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <termios.h>

namespace {

// The progress values of a search that reaches `count` and then fills to 132: every stop-bits
// step sets the bar; speeds, parities and data bits only count.
QList<int> expectedProgress(int count, bool fillsUp)
{
    // The twelve bar values inside one speed's span of 22; each of the six speeds shifts them by
    // 22, so the last step of the last speed is 132. The 7th candidate, 2400,o,7,1, for instance,
    // sets 22 + 4 = 26.
    const QList<int> firstSpeed = {4, 5, 7, 8, 11, 12, 14, 15, 18, 19, 21, 22};
    // Built in speed order, then step order, so the list is ascending; a value above `count` is
    // skipped, not stopped at, which still ends every list at the last step not above `count`.
    QList<int> values;
    for (int speed = 0; speed < 6; ++speed)
        for (int value : firstSpeed)
            if (value + 22 * speed <= count)
                values.append(value + 22 * speed);
    // The fill starts again at `count` itself, so a found device repeats its value:
    // expectedProgress(4, true) is 4 followed by 4, 5, ..., 132.
    if (fillsUp)
        for (int value = count; value <= 132; ++value)
            values.append(value);
    return values;
}

// 1 to `count`: the candidates a search that tried `count` of them tells the view of.
QList<int> upTo(int count)
{
    // Empty when `count` is zero or negative.
    QList<int> numbers;
    for (int n = 1; n <= count; ++n)
        numbers.append(n);
    return numbers;
}

// The settings of each Open event in the order the port was opened, one entry per opening,
// duplicates kept.
QStringList openedAt(const Rig &rig)
{
    QStringList settings;
    for (const PortEvent &event : rig.port.log().events())
        if (event.kind == PortEvent::Open)
            settings.append(event.settings);
    return settings;
}

// A scripted device that answers only at the first candidate: the probe with its echo and the
// programming command with `answer`.
void answerFirstCommandWith(Rig &rig, const QByteArray &answer)
{
    // The hook holds the rig by reference, so the rig must outlive any output it sees; `answer` is
    // captured by value.
    rig.scripted.onOutput = [&rig, answer](const QByteArray &written) {
        const double now = rig.clock.elapsed();
        // Once a second Open appears in the log the device falls silent, so only the first
        // candidate gets an echo or an answer.
        if (rig.port.log().count(PortEvent::Open) != 1)
            return;
        // The echo comes 2 ms after the probe and the answer 20 ms after the command, both on the
        // rig's virtual clock.
        if (written == kProbe)
            rig.scripted.arriveAt(now + 0.002, kProbe);
        else if (written == kCommand)
            rig.scripted.arriveAt(now + 0.02, answer);
    };
}

QByteArray goodAnswer(quint8 format, quint8 speed)
{
    // The echoed command, the byte the answer rows call ack, a format byte, a speed byte, and a
    // check that XORs the three; for format 0x02 and speed 0x0E the check is 0x06 ^ 0x02 ^ 0x0E =
    // 0x0A.
    return kCommand + QByteArray("\x06") + char(format) + char(speed) + char(0x06 ^ format ^ speed);
}

} // namespace

class TestRead : public QObject
{
    Q_OBJECT

private slots:
    // MessageBox::recorded() outlives a single test, so without this the size checks below would
    // count boxes from earlier slots.
    void init() { MessageBox::recorded().clear(); }

    void findsTheDevice_data();
    void findsTheDevice();
    void noDevice();
    void noDeviceOnALineLeftAtAnyCandidate_data();
    void noDeviceOnALineLeftAtAnyCandidate();
    void triedFirst();
    void answerThatIsNotGoodTriesTheNextCandidate_data();
    void answerThatIsNotGoodTriesTheNextCandidate();
    void failedReadExchangeEndsTheRead_data();
    void failedReadExchangeEndsTheRead();
    void undecodableSpeed();
    void twoReadsInARow();
    void dataBitsRuleRunsBeforeParity();
    void portInUse();
    void otherError();
    void oneProbeLeavesThePortClosed_data();
    void oneProbeLeavesThePortClosed();

    void startUpOffersPresentPorts_data();
    void startUpOffersPresentPorts();
    void startUpFindsTheDevice();
    void startUpGoesOnAfterFailedReadExchange();
    void startUpWithoutDevice();
    void startUpPortInUse();
    void startUpOtherError();
};

// Each row gives the device's settings, whether it uses STX, its place among the 36 candidates,
// the bar value at that place, and the options the window should end with.
void TestRead::findsTheDevice_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("stx");
    QTest::addColumn<int>("candidate");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QStringList>("selected");

    QTest::newRow("first candidate")
        << "1200,o,7,1" << false << 1 << 4
        << QStringList{"opt1200", "optImpar", "opt7bit", "opt1stop", "optDadosCR"};
    // Candidate 23 lies in the fourth speed's span, and its step there is 21: 66 + 21 = 87.
    QTest::newRow("9600,n,8,1") << "9600,n,8,1" << false << 23 << 87
                                << QStringList{"opt9600", "optNenhum", "opt8bit", "opt1stop",
                                               "optDadosCR"};
    QTest::newRow("last candidate")
        << "38400,n,8,2" << true << 36 << 132
        << QStringList{"opt38400", "optNenhum", "opt8bit", "opt2stop", "optSTX"};
    QTest::newRow("even parity") << "4800,e,7,2" << true << 16 << 56
                                 << QStringList{"opt4800", "optPar", "opt7bit", "opt2stop",
                                                "optSTX"};
}

void TestRead::findsTheDevice()
{
    QFETCH(QString, settings);
    QFETCH(bool, stx);
    QFETCH(int, candidate);
    QFETCH(int, progress);
    QFETCH(QStringList, selected);

    // Rig::word builds a simulated device that answers only at these settings, so every earlier
    // candidate gets a silent probe.
    Rig rig(Rig::word(settings, stx));
    const ops::Outcome outcome = rig.verifica();

    QCOMPARE(outcomeText(outcome), "found " + settings + (stx ? " stx" : " cr"));
    // The view is told of each candidate as it starts, numbered from 1, so this proves no
    // candidate after the device's was begun.
    QCOMPARE(rig.view.candidatesStarted(), upTo(candidate));
    QCOMPARE(openedAt(rig).size(), candidate);
    QCOMPARE(openedAt(rig).last(), settings);
    // Every opening is matched by a close, including the one at which the device was read.
    QCOMPARE(rig.port.log().count(PortEvent::Close), candidate);
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(rig.view.progressValues(), expectedProgress(progress, true));
    QCOMPARE(rig.window.ConfigAtual(), settings);
    QCOMPARE(rig.panel(1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(rig.panel(2), settings);
    QCOMPARE(rig.panel(3), stx ? QStringLiteral("<STX>") : QStringLiteral("<Dados>+<CR>"));
    QCOMPARE(rig.selectedOptions(), selected);
    for (const char *name : {"frmNorvo", "cmdVerifica", "cmdConfigura", "mnuConfigura",
                             "mnuVerifica", "opt1200", "opt7bit", "optSTX", "fraVelocidade"})
        QVERIFY2(rig.enabled(name), name);
    // The parity choices follow the data bits: with 7 data bits only even and odd are offered,
    // with 8 only none.
    const bool seven = settings.contains(",7,");
    QCOMPARE(rig.option("optPar")->isEnabled(), seven);
    QCOMPARE(rig.option("optImpar")->isEnabled(), seven);
    QCOMPARE(rig.option("optNenhum")->isEnabled(), !seven);

    // The exchange at the device's settings: probe, command, 0.7 s, answer, end command once.
    const QList<QByteArray> sent = rig.sent();
    // Earlier candidates each add just a probe, so the device's own exchange is the last three
    // outputs.
    QCOMPARE(sent.mid(sent.size() - 3), (QList<QByteArray>{kProbe, kCommand, kEnd}));
    QCOMPARE(rig.sentCount(kEnd), 1);
    QList<double> times;
    for (const PortEvent &event : rig.port.log().events())
        if (event.kind == PortEvent::Output)
            times.append(event.at);
    // The last two outputs are the command and the end command; the window from 0.759 to 0.8 s
    // leaves room beyond the 0.7 s wait for the answer's arrival and polling.
    const double commandToEnd = times.last() - times[times.size() - 2];
    QVERIFY2(commandToEnd >= 0.759 && commandToEnd <= 0.8,
             qPrintable(QString::number(commandToEnd)));
    QCOMPARE(rig.view.log("wait").last(), QStringLiteral("wait close"));
}

void TestRead::noDevice()
{
    Rig rig(Rig::Scripted);
    // Leaves selections from an earlier read in the window so the test can show a failed read
    // keeps them.
    rig.chooseInWindow("9600,n,8,1", false); // a read that went before
    rig.window.setPanelText(ops::Panel::Settings, "9600,n,8,1");
    QCOMPARE(outcomeText(rig.verifica()), QStringLiteral("not found"));

    QCOMPARE(rig.view.candidatesStarted(), upTo(36));
    QCOMPARE(openedAt(rig).size(), 36);
    QCOMPARE(rig.port.log().count(PortEvent::Close), 36);
    // No command is ever sent: without an echo no candidate gets past its probe.
    QCOMPARE(rig.sent(), QList<QByteArray>(36, kProbe));
    QCOMPARE(rig.view.progressValues(), expectedProgress(132, false));
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado"));
    QCOMPARE(rig.panel(2), QString());
    QCOMPARE(rig.panel(3), QString());
    // ConfigAtual is left at the last candidate tried, not at the one chosen before.
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("38400,n,8,2"));
    QVERIFY(rig.enabled("frmNorvo") && rig.enabled("cmdVerifica") && rig.enabled("mnuVerifica"));
    QVERIFY(!rig.enabled("cmdConfigura") && !rig.enabled("mnuConfigura"));
    for (const char *name : {"opt9600", "optNenhum", "opt8bit", "optDadosCR", "fraParidade"})
        QVERIFY2(!rig.enabled(name), name);
    // The selections of the earlier read stay, locked.
    QCOMPARE(rig.selectedOptions(),
             (QStringList{"opt9600", "optNenhum", "opt8bit", "opt1stop", "optDadosCR"}));
    // About 36 limits of 0.1 s, each passed by at most a poll.
    QVERIFY(rig.clock.elapsed() > 3.6 && rig.clock.elapsed() < 3.7);
}

void TestRead::noDeviceOnALineLeftAtAnyCandidate_data()
{
    // One row per candidate, so the pseudo-terminal is left once at each of the 36 settings.
    QTest::addColumn<QString>("left");
    for (const QString &settings : ops::candidateSettings())
        QTest::newRow(qPrintable(settings)) << settings;
}

// The system's port layer on a pseudo-terminal left at a candidate, as by a search that was killed
// there or another program: the line keeps that candidate's speed and stop bits but no data bits
// or parity enable, so some candidates change nothing on it.
void TestRead::noDeviceOnALineLeftAtAnyCandidate()
{
    QFETCH(QString, left);

    PseudoTerminal pty;
    termios line{};
    // linkErrorNumber returns 0 when the call throws no link error.
    QCOMPARE(linkErrorNumber([&] { line = pty.lineTermios(); }), 0);
    // forLine fills the pseudo-terminal's termios from the candidate's settings; setting it on the
    // master leaves the line as the slave will find it.
    line = *linetermios::forLine(line, LineSettings::parse(left));
    tcsetattr(pty.master(), TCSANOW, &line);
    const FixedPorts ports(pty.slavePath());
    // The port layer keeps its locks in this directory, which is removed when the test ends, so no
    // lock left by another run stands in the way.
    QTemporaryDir locks;
    PosixSerialPort port(ports, locks.path());
    Rig rig(port);
    MessageBox::setNextAnswer(QMessageBox::Ok); // a box would otherwise wait for the operator

    // Start-up with no device on the line must open every candidate in order, exactly once each.
    rig.startUp(ports);
    QCOMPARE(openedAt(rig), ops::candidateSettings());
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado"));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    rig.verifica();
    // A read after start-up starts again from the first candidate, adding a full second pass to
    // the log.
    QCOMPARE(openedAt(rig), ops::candidateSettings() + ops::candidateSettings());
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado"));
    QVERIFY(MessageBox::recorded().isEmpty());
    QCOMPARE(rig.terminations, 0);
    QVERIFY(rig.enabled("frmNorvo") && rig.enabled("cmdVerifica"));
}

// Settings tried first come before the fixed order and are not tried again in it; everything
// else keeps its place and its progress value.
void TestRead::triedFirst()
{
    // One entry is the last of the fixed order and one is the second, so the test sees both ends
    // of the list move.
    const QStringList first{"38400,n,8,2", "1200,o,7,2"};
    Rig silent(Rig::Scripted);
    ops::Verifica(silent.session, first);
    // Counted in the order tried, not by place in the fixed order.
    QCOMPARE(silent.view.candidatesStarted(), upTo(36));
    // Each setting still sets its own bar value when tried early: 38400,n,8,2 gives 132 and
    // 1200,o,7,2 gives 5, followed by the other values in their usual order.
    QList<int> progress{132, 5};
    for (int value : expectedProgress(132, false))
        if (value != 132 && value != 5)
            progress.append(value);
    QCOMPARE(silent.view.progressValues(), progress);
    const QStringList opened = openedAt(silent);
    QCOMPARE(opened.size(), 36);
    QCOMPARE(opened.mid(0, 2), first);
    // After the settings tried first the fixed order resumes at its start, skipping 1200,o,7,2.
    QCOMPARE(opened.mid(2, 2), (QStringList{"1200,o,7,1", "1200,e,7,1"}));
    QCOMPARE(opened.last(), QStringLiteral("38400,n,8,1"));
    // 36 distinct settings in 36 openings: nothing was tried twice.
    QCOMPARE(QSet<QString>(opened.begin(), opened.end()).size(), 36);

    // A device at a setting tried first is read there, with one probe.
    Rig found(Rig::word("38400,n,8,2", true));
    QCOMPARE(outcomeText(ops::Verifica(found.session, first)),
             QStringLiteral("found 38400,n,8,2 stx"));
    QCOMPARE(found.view.candidatesStarted(), upTo(1));
    QCOMPARE(openedAt(found), QStringList{"38400,n,8,2"});
    QCOMPARE(found.window.ConfigAtual(), QStringLiteral("38400,n,8,2"));
    QCOMPARE(found.panel(1), QStringLiteral("OK - Aguardando nova configuração"));
    // Under a second of virtual time: the device answered at the first opening, so no candidate
    // waited out its limit.
    QVERIFY(found.clock.elapsed() < 1);
}

void TestRead::answerThatIsNotGoodTriesTheNextCandidate_data()
{
    // Each row is an answer to the programming command that the read must not accept as a reading.
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("echo without ack") << kCommand + QByteArray("\x02\x0b");
    QTest::newRow("nak") << QByteArray("\x15");
    QTest::newRow("ack, one byte and its check") << kCommand + QByteArray("\x06\x02\x04");
    QTest::newRow("other text") << QByteArray("garbage");
}

void TestRead::answerThatIsNotGoodTriesTheNextCandidate()
{
    QFETCH(QByteArray, answer);
    Rig rig(Rig::Scripted);
    answerFirstCommandWith(rig, answer);
    QCOMPARE(outcomeText(rig.verifica()), QStringLiteral("not found"));

    // Silent about it: the next candidate is probed, and the search runs to its end.
    QCOMPARE(openedAt(rig).size(), 36);
    // The scripted device echoes only at the first candidate, so exactly one command goes out and
    // no end command follows it.
    QCOMPARE(rig.sentCount(kCommand), 1);
    QCOMPARE(rig.sentCount(kEnd), 0);
    // No error text reaches the panel: a bad answer is passed over as if the candidate had not
    // echoed.
    QVERIFY(rig.view.log("panel1 Erro").isEmpty());
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado"));
}

void TestRead::failedReadExchangeEndsTheRead_data()
{
    // `fault` names a sim::Faults setting; `shown` is the panel text it must produce and `outcome`
    // the outcome's text.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("no answer") << "probe-only"
                               << "Erro de timeout"
                               << "not found timeout";
    QTest::newRow("wrong check byte") << "bad-check"
                                      << "Erro de BCC"
                                      << "not found bcc";
}

void TestRead::failedReadExchangeEndsTheRead()
{
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QFETCH(QString, outcome);
    sim::Faults faults;
    QVERIFY(faults.set(fault));
    // The device echoes the probe at its own settings but then fails the exchange in the way the
    // row names.
    Rig rig(Rig::word("2400,o,7,1"), faults);
    QCOMPARE(outcomeText(rig.verifica()), outcome);

    // The device echoed at the 7th candidate: no later candidate is tried, the bar is filled.
    QCOMPARE(rig.view.candidatesStarted(), upTo(7));
    QCOMPARE(openedAt(rig).size(), 7);
    QCOMPARE(rig.sentCount(kEnd), 0);
    // The bar stops at the 7th candidate's value, 22 + 4 = 26, and then fills to 132 even though
    // nothing was read.
    QCOMPARE(rig.view.progressValues(), expectedProgress(26, true));
    QVERIFY(rig.view.log("panel1").contains("panel1 " + shown));
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado"));
    QVERIFY(!rig.enabled("cmdConfigura"));
    QVERIFY(!rig.port.portOpen());
}

void TestRead::undecodableSpeed()
{
    Rig rig(Rig::Scripted);
    // The speed byte here is one the read cannot turn into a speed, so the setting's text has an
    // empty speed field.
    answerFirstCommandWith(rig, goodAnswer(0x02, 0x0E));
    QCOMPARE(outcomeText(rig.verifica()), QStringLiteral("found ,n,8,1 cr"));

    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral(",n,8,1"));
    QCOMPARE(rig.panel(2), QStringLiteral(",n,8,1"));
    QCOMPARE(rig.panel(1), QStringLiteral("OK - Aguardando nova configuração"));
    // No speed option is selected; the other four are chosen from the format byte.
    QCOMPARE(rig.selectedOptions(),
             (QStringList{"optNenhum", "opt8bit", "opt1stop", "optDadosCR"}));
    QCOMPARE(rig.sentCount(kEnd), 1);
    // The read still counts as found, so configuring stays possible.
    QVERIFY(rig.enabled("cmdConfigura"));
}

void TestRead::twoReadsInARow()
{
    Rig rig(Rig::word("19200,e,7,2", true));
    rig.verifica();
    const QStringList first = rig.selectedOptions();
    const int opensFirst = openedAt(rig).size();
    // The second read starts from the first candidate again rather than from where the first read
    // found the device.
    rig.verifica();

    QCOMPARE(openedAt(rig).size(), 2 * opensFirst);
    QCOMPARE(rig.selectedOptions(), first);
    // Each read that finds the device sends the end command once.
    QCOMPARE(rig.sentCount(kEnd), 2);
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("19200,e,7,2"));
    QCOMPARE(rig.panel(1), QStringLiteral("OK - Aguardando nova configuração"));
}

void TestRead::dataBitsRuleRunsBeforeParity()
{
    // 7 data bits already selected with odd parity; the device says 7 bits, even parity.
    Rig rig(Rig::word("1200,e,7,1"));
    rig.chooseInWindow("2400,o,7,1", false);
    rig.verifica();

    // Only "select" entries, in the order the read made them: data bits come before parity, so
    // even parity is chosen once the 7-bit rule has made it available.
    const QStringList selections = rig.view.log("select");
    QCOMPARE(selections, (QStringList{"select opt1200", "select opt7bit", "select optPar",
                                      "select opt1stop", "select optDadosCR"}));
    QVERIFY(rig.option("optPar")->isChecked());
    QVERIFY(rig.option("optImpar")->isEnabled() && !rig.option("optNenhum")->isEnabled());
}

void TestRead::portInUse()
{
    Rig rig(Rig::Scripted);
    // Every opening fails with this error, so the read ends at the first candidate.
    rig.scripted.failOpen = LinkError(LinkError::kPortInUse, "ocupada");
    rig.window.setPanelText(ops::Panel::Settings, "old 2");
    rig.window.setPanelText(ops::Panel::Protocol, "old 3");
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // The outcome's text carries the error's number and message.
    QCOMPARE(outcomeText(rig.verifica()), QStringLiteral("error 8005 ocupada"));
    QCOMPARE(rig.view.candidatesStarted(), upTo(1));

    QCOMPARE(MessageBox::recorded().size(), 1);
    const MessageBox::Message message = MessageBox::recorded().first();
    QCOMPARE(message.text, QStringLiteral("Porta COM selecionada está sendo utilizada."));
    QCOMPARE(message.title, QStringLiteral("Erro!"));
    QCOMPARE(message.icon, QMessageBox::Warning);
    QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(rig.view.log("panel1").contains("panel1 Porta COM selecionada está sendo utilizada"));
    // The panel shows the in-use text while the box is up and is cleared after; panels 2 and 3
    // keep what they held before.
    QCOMPARE(rig.panel(1), QString());
    QCOMPARE(rig.panel(2), QStringLiteral("old 2"));
    QCOMPARE(rig.panel(3), QStringLiteral("old 3"));
    // ConfigAtual holds the first candidate, the one whose opening failed.
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("1200,o,7,1"));
    QVERIFY(rig.enabled("frmNorvo") && rig.enabled("cmdVerifica") && rig.enabled("mnuVerifica"));
    // The options stay locked and configuring stays off after this failure.
    QVERIFY(!rig.enabled("cmdConfigura") && !rig.enabled("opt1200"));
    QCOMPARE(rig.view.log("wait").last(), QStringLiteral("wait close"));
    QVERIFY(rig.window.isEnabled());
}

void TestRead::otherError()
{
    Rig rig(Rig::Scripted);
    // An open error other than port-in-use takes the program's general error path.
    rig.scripted.failOpen = LinkError(LinkError::kNoSuchDevice, "O dispositivo não existe.");
    rig.window.show();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QCOMPARE(outcomeText(rig.verifica()), QStringLiteral("error 8021 O dispositivo não existe."));

    QCOMPARE(MessageBox::recorded().size(), 1);
    const MessageBox::Message message = MessageBox::recorded().first();
    QCOMPARE(message.text, QStringLiteral("Houve um erro no programa. Caso ele persista, entre em "
                                          "contato com o fabricante.\nErro: 8021 - O dispositivo "
                                          "não existe."));
    QCOMPARE(message.title, QStringLiteral("Configurador serial para Varlo"));
    QCOMPARE(message.icon, QMessageBox::Critical);
    // After the box the window is closed, so its closing is the last thing the view logs.
    QCOMPARE(rig.view.log().mid(rig.view.log().size() - 1), QStringList{"close windows"});
    QVERIFY(!rig.window.isVisible());
}

void TestRead::oneProbeLeavesThePortClosed_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("error");

    // `answers` is what deviceAnswersAt must return; `error` is the link error it must let
    // through, 0 for none.
    QTest::newRow("echo") << "echo" << true << 0;
    QTest::newRow("silent") << "silent" << false << 0;
    QTest::newRow("gone mid-exchange") << "gone" << false << LinkError::kDeviceDisconnected;
}

void TestRead::oneProbeLeavesThePortClosed()
{
    QFETCH(QString, device);
    QFETCH(bool, answers);
    QFETCH(int, error);

    Rig rig(Rig::Scripted);
    // The gone device throws from the write itself, as a line that dies mid-exchange would.
    rig.scripted.onOutput = [&rig, device](const QByteArray &written) {
        if (device == u"gone")
            throw LinkError(LinkError::kDeviceDisconnected, "desligado");
        if (device == u"echo" && written == kProbe)
            rig.scripted.arriveAt(rig.clock.elapsed() + 0.002, kProbe);
    };
    bool echoed = false;
    QCOMPARE(
        linkErrorNumber([&] { echoed = ops::deviceAnswersAt(rig.session.link, "9600,n,8,1"); }),
        error);
    QCOMPARE(echoed, answers);
    // Each case opens once at the given setting, sends one probe and closes, even when the probe
    // throws.
    QCOMPARE(openedAt(rig), QStringList{"9600,n,8,1"});
    QCOMPARE(rig.scripted.log().outputs(), QList<QByteArray>{kProbe});
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(rig.port.log().count(PortEvent::Close), 1);
}

void TestRead::startUpOffersPresentPorts_data()
{
    // `present` is the port numbers found; `offered` the offers the view should log; `commPort`
    // the port selected after start-up.
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("commPort");

    QTest::newRow("COM1 only") << QList<int>{1} << QStringList{"offer COM1"} << 1;
    // Ports are offered from the highest number down, and the lowest present one is selected.
    QTest::newRow("COM2 and COM4")
        << QList<int>{2, 4} << QStringList{"offer COM4", "offer COM2"} << 2;
    QTest::newRow("all four") << QList<int>{1, 2, 3, 4}
                              << QStringList{"offer COM4", "offer COM3", "offer COM2", "offer COM1"}
                              << 1;
    // With no port present none is offered and the port keeps the number it had.
    QTest::newRow("none: the port keeps its number") << QList<int>{} << QStringList{} << 1;
}

void TestRead::startUpOffersPresentPorts()
{
    QFETCH(QList<int>, present);
    QFETCH(QStringList, offered);
    QFETCH(int, commPort);

    Rig rig(Rig::Scripted);
    const FakePorts ports(present);
    rig.startUp(ports);

    QCOMPARE(rig.view.log("offer"), offered);
    QCOMPARE(rig.port.commPort(), commPort);
    for (int n = 1; n <= 4; ++n) {
        const QByteArray name = "optCOM" + QByteArray::number(n);
        QCOMPARE(rig.option(name)->isEnabled(), present.contains(n));
        // A port option is checked only when at least one port was found.
        QCOMPARE(rig.option(name)->isChecked(), n == commPort && !present.isEmpty());
    }
    // The lock comes first, then the wait window, then the ports.
    QCOMPARE(rig.view.log().mid(0, 2), (QStringList{"DesabilitaOpcoes", "wait show"}));
}

void TestRead::startUpFindsTheDevice()
{
    // The simulated device uses STX, so panel 3 must show it.
    Rig rig(Rig::word("4800,n,8,2", true));
    const FakePorts ports;
    rig.startUp(ports);

    QCOMPARE(rig.panel(1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(rig.panel(2), QStringLiteral("4800,n,8,2"));
    QCOMPARE(rig.panel(3), QStringLiteral("<STX>"));
    QCOMPARE(rig.selectedOptions(),
             (QStringList{"opt4800", "optNenhum", "opt8bit", "opt2stop", "optSTX"}));
    QVERIFY(rig.enabled("cmdConfigura") && rig.enabled("mnuConfigura") && rig.enabled("opt4800"));
    // Start-up order of the success actions; the window and "&Verifica" are not touched.
    const QStringList log = rig.view.log();
    // The success actions are looked up from the first success panel text so the log before it
    // does not matter.
    const qsizetype found = log.indexOf("panel1 OK - Aguardando nova configuração");
    QCOMPARE(log.mid(found, 5),
             (QStringList{"panel1 OK - Aguardando nova configuração", "panel2 4800,n,8,2",
                          "cmdConfigura on", "mnuConfigura on", "HabilitaOpcoes"}));
    QVERIFY(rig.view.log("window").isEmpty());
    QVERIFY(rig.view.log("cmdVerifica").isEmpty());
    QVERIFY(rig.view.log("panel1 Procurando").isEmpty());
    // 0.3 s between the programming command and the end command at start-up.
    const QList<PortEvent> &events = rig.port.log().events();
    double command = 0;
    double end = 0;
    // Takes the last command and the last end command sent; at start-up each is sent once for the
    // device's settings.
    for (const PortEvent &event : events) {
        if (event.kind == PortEvent::Output && event.bytes == kCommand)
            command = event.at;
        if (event.kind == PortEvent::Output && event.bytes == kEnd)
            end = event.at;
    }
    // The same shape as in findsTheDevice, but around the shorter 0.3 s wait used at start-up.
    QVERIFY2(end - command >= 0.359 && end - command <= 0.4,
             qPrintable(QString::number(end - command)));
    QCOMPARE(rig.view.log("wait").last(), QStringLiteral("wait close"));
}

void TestRead::startUpGoesOnAfterFailedReadExchange()
{
    sim::Faults faults;
    // The device echoes the probe but never answers the command.
    faults.probeOnly = true;
    Rig rig(Rig::word("1200,o,7,2"), faults);
    const FakePorts ports;
    rig.startUp(ports);

    // At start-up a failed exchange does not end the search: every candidate is still opened.
    QCOMPARE(openedAt(rig).size(), 36);
    QCOMPARE(rig.view.candidatesStarted(), upTo(36));
    QCOMPARE(rig.view.log("panel1"),
             (QStringList{"panel1 Erro de timeout", "panel1 Varlo não conectado"}));
    // Not filled at the failure: the bar runs on through every candidate.
    QCOMPARE(rig.view.progressValues(), expectedProgress(132, false));
}

void TestRead::startUpWithoutDevice()
{
    // A scripted device with no hook never answers, so start-up runs through all candidates and
    // finds nothing.
    Rig rig(Rig::Scripted);
    const FakePorts ports;
    rig.startUp(ports);

    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado"));
    QCOMPARE(rig.panel(2), QString());
    // Start-up selects no option when nothing is found.
    QVERIFY(rig.selectedOptions().isEmpty());
    QVERIFY(!rig.enabled("cmdConfigura") && !rig.enabled("mnuConfigura") &&
            !rig.enabled("opt1200"));
    QVERIFY(rig.enabled("cmdVerifica") && rig.enabled("mnuVerifica"));
}

void TestRead::startUpPortInUse()
{
    Rig rig(Rig::Scripted);
    // Start-up shows the same in-use box as the read, titled "Erro!".
    rig.scripted.failOpen = LinkError(LinkError::kPortInUse, "ocupada");
    const FakePorts ports;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    rig.startUp(ports);

    QCOMPARE(MessageBox::recorded().size(), 1);
    QCOMPARE(MessageBox::recorded().first().title, QStringLiteral("Erro!"));
    // Nothing is written to any panel on this path.
    QVERIFY(rig.view.log("panel").isEmpty());
    QCOMPARE(rig.view.log().last(), QStringLiteral("wait close"));
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("1200,o,7,1"));
    QVERIFY(!rig.enabled("opt1200"));
    // Start-up's failure leaves configuring enabled, as the window was built with it.
    QVERIFY(rig.enabled("cmdConfigura")); // as the window was created
}

void TestRead::startUpOtherError()
{
    Rig rig(Rig::Scripted);
    rig.scripted.failOpen = LinkError(LinkError::kNoSerialPortFound, "Nenhuma porta.");
    // An empty port list, so the failing open is the only thing start-up meets.
    const FakePorts ports(QList<int>{});
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // load() runs the start-up operation set here and reports its failure as false.
    rig.window.setStartUpOperation([&] { ops::startUp(rig.session, ports); });

    QVERIFY(!rig.window.load());
    // The general error box ends with the error's number and message.
    QVERIFY(MessageBox::recorded().first().text.endsWith("\nErro: 8025 - Nenhuma porta."));
    QCOMPARE(rig.view.log().last(), QStringLiteral("close windows"));
}

// Runs every slot of TestRead under a QApplication, as the window and message boxes need.
QTEST_MAIN(TestRead)
#include "tst_read.moc"
