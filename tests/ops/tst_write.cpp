/*
 * Qt Test cases for the configure (write) operation, run against a simulated device or a scripted
 * port. Each case builds a rig, optionally injects a named fault or a scripted answer callback,
 * and calls configura(). It then checks the outcome text, the bytes sent, the port events, the
 * panel texts, which widgets are enabled and any message boxes. Timing checks read timestamps from
 * the rig's recording view and port log.
 */
#include "link/link_error.h"
#include "tests/ops/rig.h"
#include "ui/messages.h"

#include <QTest>

namespace {

// Prefix of the panel-1 retry text; tests append the attempt number, as in kRetry + "1", and the
// two trailing spaces must match exactly.
constexpr const char *kRetry = "panel1 Tentando novamente  ";

// A rig whose device is at `current` and whose window has `chosen` selected, as after a read.
struct WriteRig : Rig
{
    // The base Rig seeds the device with the word for `current`, then the window selection is
    // made, then ConfigAtual is set so the window holds `current` as its known setting.
    WriteRig(const QString &current, const QString &chosen, bool stx, sim::Faults faults = {})
        : Rig(Rig::word(current), faults)
    {
        chooseInWindow(chosen, stx);
        window.ConfigAtual() = current;
    }
};

// Returns the timestamp of the zero-based `occurrence`-th view entry equal to `entry`, or -1 if
// there are fewer matches. The counter only drops on a match because && short-circuits, so
// occurrence 1 skips the first match and returns the second.
double timeOf(const Rig &rig, const QString &entry, int occurrence = 0)
{
    for (const RecordingView::Entry &e : rig.view.entries())
        if (e.what == entry && occurrence-- == 0)
            return e.at;
    return -1;
}

// Builds a fault set holding the single fault called `name`.
sim::Faults fault(const char *name)
{
    sim::Faults faults;
    faults.set(QLatin1String(name));
    return faults;
}

} // namespace

class TestWrite : public QObject
{
    Q_OBJECT

private slots:
    // Clears message boxes recorded by earlier cases, so size() and first() in a case see only its
    // own boxes.
    void init() { MessageBox::recorded().clear(); }

    void writes_data();
    void writes();
    void writeThenReadFindsTheNewSettings();
    void splitAnswerIsDiscardedBeforeTheFrame();
    void silentDevice();
    void nakToEveryFrame();
    void retriesReachASlowDevice();
    void pollTimeoutsCostTwoAttempts();
    void nakToEveryPoll();
    void failureTexts_data();
    void failureTexts();
    void portInUse();
    void otherError();
    void nothingSelectedSendsNothing();
};

// Each row gives the chosen settings, whether STX is selected, the exact frame expected on the
// wire and the panel-3 label; STX rows expect "<STX>", the others "Dados + <CR>".
void TestWrite::writes_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("stx");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("label");

    QTest::newRow("9600,n,8,1") << "9600,n,8,1" << false << QByteArray::fromHex("2250020b59")
                                << "Dados + <CR>";
    QTest::newRow("38400,e,7,2") << "38400,e,7,2" << true << QByteArray::fromHex("22500d0d50")
                                 << "<STX>";
    QTest::newRow("1200,o,7,1") << "1200,o,7,1" << false << QByteArray::fromHex("22500a0852")
                                << "Dados + <CR>";
    QTest::newRow("19200,n,8,2") << "19200,n,8,2" << true << QByteArray::fromHex("2250070c5b")
                                 << "<STX>";
}

void TestWrite::writes()
{
    QFETCH(QString, chosen);
    QFETCH(bool, stx);
    QFETCH(QByteArray, frame);
    QFETCH(QString, label);

    WriteRig rig("9600,n,8,1", chosen, stx);
    // The outcome text joins the chosen settings and the terminator, e.g. row 38400,e,7,2 gives
    // "written 38400,e,7,2 stx".
    QCOMPARE(outcomeText(rig.configura()), "written " + chosen + (stx ? " stx" : " cr"));
    QCOMPARE(rig.view.attemptsStarted(), QList<int>{1});

    // One attempt: the command, the frame once, one poll, and no end command.
    QCOMPARE(rig.sent(), (QList<QByteArray>{kCommand, frame, kEnq}));
    // The port opens once, at the device's current settings rather than the chosen ones, and is
    // closed again afterwards.
    QCOMPARE(rig.port.log().count(PortEvent::Open), 1);
    QCOMPARE(rig.port.log().events().first().settings, QStringLiteral("9600,n,8,1"));
    QVERIFY(!rig.port.portOpen());
    // The simulated device now holds the word built from the chosen settings.
    QCOMPARE(rig.device.word(), Rig::word(chosen, stx));
    QCOMPARE(rig.window.ConfigAtual(), chosen);
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo configurado com sucesso"));
    QCOMPARE(rig.panel(2), chosen);
    QCOMPARE(rig.panel(3), label);
    for (const char *name : {"cmdVerifica", "cmdConfigura", "mnuConfigura", "opt1200", "optSTX"})
        QVERIFY2(rig.enabled(name), name);
    // A pause of a second, then the stray input is read and dropped before the frame goes out.
    const QList<PortEvent> &events = rig.port.log().events();
    // Returns the time of the zero-based nth port event of `kind`, or -1.0 if there is none.
    const auto at = [&events](PortEvent::Kind kind, int nth) {
        for (const PortEvent &e : events)
            if (e.kind == kind && nth-- == 0)
                return e.at;
        return -1.0;
    };
    // The second input event comes at least 0.999 s after the first, allowing a little tolerance
    // on the one-second pause.
    QVERIFY(at(PortEvent::Input, 1) - at(PortEvent::Input, 0) >= 0.999);
    // Output 1 is the frame, since output 0 is the command, and it leaves at the same instant as
    // the discarding read.
    QCOMPARE(at(PortEvent::Output, 1), at(PortEvent::Input, 1));
    QCOMPARE(rig.view.log().mid(0, 4),
             (QStringList{"HabilitaOpcoes", "cmdConfigura off", "cmdVerifica off",
                          "panel1 Configurando Varlo..."}));
}

// A read straight after a write reports the written settings, in the stored setting, the label and
// the selected options.
void TestWrite::writeThenReadFindsTheNewSettings()
{
    WriteRig rig("9600,n,8,1", "2400,o,7,2", true);
    rig.configura();
    rig.verifica();

    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("2400,o,7,2"));
    QCOMPARE(rig.panel(3), QStringLiteral("<STX>"));
    // "2400,o,7,2" with STX maps to the five options in this order: speed, parity, data bits, stop
    // bits, terminator.
    QCOMPARE(rig.selectedOptions(),
             (QStringList{"opt2400", "optImpar", "opt7bit", "opt2stop", "optSTX"}));
}

void TestWrite::splitAnswerIsDiscardedBeforeTheFrame()
{
    // The split-answer fault splits the device's answer, yet the write still succeeds.
    WriteRig rig("4800,e,7,1", "4800,e,7,1", false, fault("split-answer"));
    rig.configura();

    QCOMPARE(rig.panel(1), QStringLiteral("Varlo configurado com sucesso"));
    QVERIFY(rig.port.log().events().size() > 2);
    // The rest of the answer arrived during the pause and was the input thrown away.
    bool droppedTheRest = false;
    // Sets the flag if any input event starts with byte 0x06.
    for (const PortEvent &e : rig.port.log().events())
        droppedTheRest |= e.kind == PortEvent::Input && e.bytes.startsWith('\x06');
    QVERIFY(droppedTheRest);
}

void TestWrite::silentDevice()
{
    // With a silent device every attempt times out, giving three attempts in all.
    WriteRig rig("9600,n,8,1", "9600,n,8,1", false, fault("silent"));
    QCOMPARE(outcomeText(rig.configura()), QStringLiteral("refused timeout"));
    QCOMPARE(rig.view.attemptsStarted(), (QList<int>{1, 2, 3}));

    QCOMPARE(
        rig.view.log("panel1"),
        (QStringList{"panel1 Configurando Varlo...", "panel1 Erro de timeout",
                     QString(kRetry) + "1", "panel1 Erro de timeout", QString(kRetry) + "2",
                     "panel1 Erro de timeout", QString(kRetry) + "3", "panel1 Varlo não conectado",
                     "panel1 Varlo não conectado ou porta COM inválida"}));
    // For each attempt i, the retry text appears one second (±0.002 s) after the i-th timeout
    // text.
    for (int i = 0; i < 3; ++i) {
        const double shown = timeOf(rig, "panel1 Erro de timeout", i);
        const double retry = timeOf(rig, QString(kRetry) + QString::number(i + 1));
        QVERIFY(qAbs(retry - shown - 1.0) < 0.002);
    }
    // Each attempt sends only the command and then the end command; with no answer to the command
    // no frame or poll is sent.
    QCOMPARE(rig.sent(), (QList<QByteArray>{kCommand, kEnd, kCommand, kEnd, kCommand, kEnd}));
    // Total simulated time must fall in the narrow 3.3–3.32 s window; on failure the elapsed time
    // is printed.
    QVERIFY2(rig.clock.elapsed() > 3.3 && rig.clock.elapsed() < 3.32,
             qPrintable(QString::number(rig.clock.elapsed())));
    QCOMPARE(rig.panel(2), QString());
    QCOMPARE(rig.panel(3), QString());
    // A device that never answered leaves the options locked while the three buttons stay usable.
    QVERIFY(!rig.enabled("opt9600") && !rig.enabled("fraVelocidade"));
    QVERIFY(rig.enabled("cmdVerifica") && rig.enabled("cmdConfigura") &&
            rig.enabled("mnuConfigura"));
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(rig.port.log().count(PortEvent::Close), 1);
    // The stored setting is unchanged after a failed write.
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("9600,n,8,1"));
}

void TestWrite::nakToEveryFrame()
{
    WriteRig rig("19200,n,8,2", "1200,o,7,1", false, fault("nak-write"));
    QCOMPARE(outcomeText(rig.configura()), QStringLiteral("refused nak"));
    QCOMPARE(rig.view.attemptsStarted(), (QList<int>{1, 2, 3}));

    QCOMPARE(rig.view.log("panel1 Erro"), QStringList(3, "panel1 Erro - <NAK>"));
    // The end command is sent once per attempt, three in all.
    QCOMPARE(rig.sentCount(kEnd), 3);
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado ou porta COM inválida"));
    QVERIFY(rig.enabled("opt1200")); // the device answered: the options stay unlocked
    // Every frame was refused, so the device keeps its original word.
    QCOMPARE(rig.device.word(), Rig::word("19200,n,8,2"));
}

void TestWrite::retriesReachASlowDevice()
{
    // At 1200 bit/s with eleven bits a character, each retry's command queues behind the end
    // command; the device's echo still starts within the 0.1 s limit.
    WriteRig rig("1200,n,8,2", "9600,n,8,1", false, fault("nak-write"));
    rig.configura();
    QCOMPARE(rig.view.log("panel1 Erro"), QStringList(3, "panel1 Erro - <NAK>"));
}

// Unanswered polls produce the attempt numbering {1, 3}, and the retry texts show numbers 2 and 4.
void TestWrite::pollTimeoutsCostTwoAttempts()
{
    WriteRig rig("9600,n,8,1", "2400,n,8,1", false, fault("no-enq-answer"));
    QCOMPARE(outcomeText(rig.configura()), QStringLiteral("refused timeout"));
    QCOMPARE(rig.view.attemptsStarted(), (QList<int>{1, 3}));

    // Attempts 1 and 3 run, each with ten unanswered polls; the loop ends at attempt 5.
    QCOMPARE(rig.view.log("panel1 Tentando"),
             (QStringList{QString(kRetry) + "2", QString(kRetry) + "4"}));
    // Two commands and two end commands, one per attempt run, and ten polls for each of the two
    // attempts.
    QCOMPARE(rig.sentCount(kCommand), 2);
    QCOMPARE(rig.sentCount(kEnq), 20);
    QCOMPARE(rig.sentCount(kEnd), 2);
    // The options are never disabled, so opt2400 stays enabled.
    QVERIFY(rig.view.log("DesabilitaOpcoes").isEmpty());
    QVERIFY(rig.enabled("opt2400"));
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado ou porta COM inválida"));
}

void TestWrite::nakToEveryPoll()
{
    WriteRig rig("9600,n,8,1", "2400,n,8,1", false, fault("nak-enq"));
    // A NAK to every poll refuses the write with a distinct outcome.
    QCOMPARE(outcomeText(rig.configura()), QStringLiteral("refused wrong poll answer"));

    QCOMPARE(rig.view.log("panel1 Erro"),
             QStringList(3, "panel1 Erro de configuração - Dado diferente de <ACK>"));
    // Ten polls in each of three attempts give 30.
    QCOMPARE(rig.sentCount(kEnq), 30);
    // The device keeps its original word.
    QCOMPARE(rig.device.word(), Rig::word("9600,n,8,1"));
}

void TestWrite::failureTexts_data()
{
    QTest::addColumn<QByteArray>("answerToFrame");
    QTest::addColumn<QByteArray>("answerToCommand");
    QTest::addColumn<QString>("shown");

    // Command echo followed by fixed bytes; the frame rows use it so the command stage succeeds
    // and only the frame answer varies.
    const QByteArray echo = kCommand + QByteArray("\x06\x02\x0b\x0f");
    QTest::newRow("command: wrong check byte")
        << QByteArray() << kCommand + QByteArray("\x06\x02\x0b\x00") << "Erro de BCC";
    QTest::newRow("command: ack and one byte")
        << QByteArray() << QByteArray("\x06\x02") << "Erro de BCC";
    QTest::newRow("frame: other answer")
        << QByteArray("A") << echo << "Erro de configuração - Dado diferente de <ACK> ou <NAK>";
    QTest::newRow("frame: no answer") << QByteArray() << echo << "Erro de timeout";
    // ACK and one more byte leaves the status empty, which counts as no good answer in time.
    QTest::newRow("frame: ack and one byte") << QByteArray("\x06\x06") << echo << "Erro de timeout";
}

void TestWrite::failureTexts()
{
    QFETCH(QByteArray, answerToFrame);
    QFETCH(QByteArray, answerToCommand);
    QFETCH(QString, shown);

    // A scripted rig answers only what the onOutput callback schedules.
    Rig rig(Rig::Scripted);
    rig.chooseInWindow("9600,n,8,1", false);
    rig.window.ConfigAtual() = "9600,n,8,1";
    // Picks the answer by what was just written: the command gets answerToCommand, and anything
    // starting "\x22P" (bytes 22 50, as every frame in writes_data begins) gets answerToFrame.
    rig.scripted.onOutput = [&](const QByteArray &written) {
        const QByteArray answer = written == kCommand           ? answerToCommand
                                  : written.startsWith("\x22P") ? answerToFrame
                                                                : QByteArray();
        // An empty answer schedules nothing, so the "no answer" rows leave the port silent; other
        // answers arrive 0.01 s after the write.
        if (!answer.isEmpty())
            rig.scripted.arriveAt(rig.clock.elapsed() + 0.01, answer);
    };
    const ops::Outcome outcome = rig.configura();

    QCOMPARE(outcome.kind, ops::Outcome::Kind::Refused);
    QVERIFY(outcome.failure);
    QCOMPARE(ops::failureText(*outcome.failure), shown);

    // The same failure text is shown once for each of the three attempts.
    QCOMPARE(rig.view.log("panel1 Erro"), QStringList(3, "panel1 " + shown));
    QCOMPARE(rig.sentCount(kEnd), 3);
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado ou porta COM inválida"));
}

void TestWrite::portInUse()
{
    // Opening the port fails with the port-in-use error before any byte can be sent.
    Rig held(Rig::Scripted);
    held.chooseInWindow("9600,n,8,1", false);
    held.window.ConfigAtual() = "9600,n,8,1";
    held.window.setPanelText(ops::Panel::Settings, "9600,n,8,1");
    held.scripted.failOpen = LinkError(LinkError::kPortInUse, "ocupada");
    // Queues the Ok answer for the warning box that configura raises.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // The outcome text carries the error's code and message.
    QCOMPARE(outcomeText(held.configura()), QStringLiteral("error 8005 ocupada"));
    // No attempt counts as started when the open itself fails.
    QVERIFY(held.view.attemptsStarted().isEmpty());

    QCOMPARE(MessageBox::recorded().size(), 1);
    QCOMPARE(MessageBox::recorded().first().text,
             QStringLiteral("Porta COM selecionada está sendo utilizada."));
    QCOMPARE(MessageBox::recorded().first().icon, QMessageBox::Warning);
    // After a busy port, "Configura" and the read menu stay enabled but the read button is
    // disabled.
    QVERIFY(held.enabled("cmdConfigura") && held.enabled("mnuVerifica"));
    QVERIFY(!held.enabled("cmdVerifica"));
    QCOMPARE(held.panel(1), QString());
    // Panel 2 keeps the text set before the call.
    QCOMPARE(held.panel(2), QStringLiteral("9600,n,8,1"));
    QVERIFY(held.sent().isEmpty());
}

void TestWrite::otherError()
{
    Rig rig(Rig::Scripted);
    rig.chooseInWindow("9600,n,8,1", false);
    rig.scripted.failOpen = LinkError(LinkError::kPermissionDenied, "Sem permissão.");
    // The window is shown first, so the final isVisible check proves the error closed it.
    rig.window.show();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QCOMPARE(outcomeText(rig.configura()), QStringLiteral("error 8020 Sem permissão."));

    // The critical box ends with a line giving the error's code and message.
    QVERIFY(MessageBox::recorded().first().text.endsWith("\nErro: 8020 - Sem permissão."));
    QCOMPARE(MessageBox::recorded().first().icon, QMessageBox::Critical);
    // The last view action is closing the windows.
    QCOMPARE(rig.view.log().last(), QStringLiteral("close windows"));
    QVERIFY(!rig.window.isVisible());
}

void TestWrite::nothingSelectedSendsNothing()
{
    // A start-up that met a port held by another program leaves "&Configura" enabled and no
    // option selected.
    Rig rig(Rig::Scripted);
    rig.scripted.failOpen = LinkError(LinkError::kPortInUse, "ocupada");
    const FakePorts ports;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // Start-up meets a busy port, leaving no option selected.
    rig.startUp(ports);
    // Clears the open failure, so any open by configura would succeed and show up in the count
    // taken next.
    rig.scripted.failOpen.reset();
    QVERIFY(rig.enabled("cmdConfigura"));
    const int opensBefore = rig.port.log().count(PortEvent::Open);

    // Clears the view log, so attemptsStarted and the panel checks reflect only this configura
    // call.
    rig.view.clear();
    QCOMPARE(outcomeText(rig.configura()), QStringLiteral("nothing selected"));
    QVERIFY(rig.view.attemptsStarted().isEmpty());

    // With nothing selected the port is never opened and nothing is sent.
    QCOMPARE(rig.port.log().count(PortEvent::Open), opensBefore);
    QVERIFY(rig.sent().isEmpty());
    QCOMPARE(rig.panel(1), QStringLiteral("Nenhuma configuração selecionada"));
    QVERIFY(rig.enabled("cmdVerifica") && rig.enabled("cmdConfigura") &&
            rig.enabled("mnuConfigura"));
    QVERIFY(rig.selectedOptions().isEmpty());
}

// Generates main() for the test class; the moc include provides the meta-object code for its
// private slots.
QTEST_MAIN(TestWrite)
#include "tst_write.moc"
