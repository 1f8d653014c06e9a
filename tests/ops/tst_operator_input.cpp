// What the operator can do while an operation waits for the device: the write leaves the menus,
// the port options and the window's close control usable, and the read's wait window is a
// window of its own.
#include "tests/ops/rig.h"
#include "ui/messages.h"
#include "ui/wait_window.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// A device that never answers ENQ keeps a write busy for about 22 s of virtual time.
struct SlowWriteRig : Rig
{
    SlowWriteRig()
        : Rig(Rig::word("9600,n,8,1"), slowFaults())
    {
        chooseInWindow("19200,n,8,1", false);
        window.ConfigAtual() = "9600,n,8,1";
        window.show();
    }

    static sim::Faults slowFaults()
    {
        sim::Faults faults;
        faults.noEnqAnswer = true;
        return faults;
    }

    void trigger(const char *action)
    {
        window.findChild<QAction *>(QLatin1String(action))->trigger();
    }
    void click(const char *button)
    {
        window.findChild<QPushButton *>(QLatin1String(button))->click();
    }
};

} // namespace

class TestOperatorInput : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBox::recorded().clear(); }

    void menuCommandsDuringWriteAreIgnored_data();
    void menuCommandsDuringWriteAreIgnored();
    void closeDuringWriteWaitsForItsEnd();
    void sairDuringWriteReleasesThePort();
    void portChoiceDuringWriteTakesEffectAtNextOpen();
    void closingTheWaitWindowLetsTheReadFinish();
};

void TestOperatorInput::menuCommandsDuringWriteAreIgnored_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Verifica") << "mnuVerifica";
    QTest::newRow("Configura") << "mnuConfigura";
}

void TestOperatorInput::menuCommandsDuringWriteAreIgnored()
{
    QFETCH(QString, action);
    SlowWriteRig rig;
    bool enabledMeanwhile = false;
    rig.pump.at(2.0, [&] {
        enabledMeanwhile = rig.enabled(qPrintable(action));
        rig.trigger(qPrintable(action));
    });
    rig.click("cmdConfigura");

    QVERIFY(enabledMeanwhile);
    QCOMPARE(rig.sentCount(kProbe), 0);
    QCOMPARE(rig.sentCount(kCommand), 2); // attempts 1 and 3 of the one write
    QCOMPARE(rig.port.log().count(PortEvent::Open), 1);
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado ou porta COM inválida"));
    QVERIFY(!rig.port.portOpen());
}

void TestOperatorInput::closeDuringWriteWaitsForItsEnd()
{
    SlowWriteRig rig;
    bool visibleAfterClose = false;
    rig.pump.at(2.0, [&] {
        rig.window.close();
        visibleAfterClose = rig.window.isVisible();
    });
    rig.click("cmdConfigura");

    QVERIFY(visibleAfterClose);
    QCOMPARE(rig.sentCount(kEnd), 2); // the write ran to its end
    QVERIFY(!rig.port.portOpen());
    QVERIFY(!rig.window.isVisible());
}

void TestOperatorInput::sairDuringWriteReleasesThePort()
{
    SlowWriteRig rig;
    bool openBefore = false;
    rig.pump.at(2.0, [&] {
        openBefore = rig.port.portOpen();
        rig.trigger("mnuSair");
    });
    // The program ends inside the hook; here the hook returns, and the write that goes on finds
    // its port closed and ends the program through its error path.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    rig.click("cmdConfigura");

    QVERIFY(openBefore);
    QCOMPARE(rig.terminations, 1);
    QVERIFY(!rig.portOpenAtTermination);
}

void TestOperatorInput::portChoiceDuringWriteTakesEffectAtNextOpen()
{
    SlowWriteRig rig;
    rig.window.offerPort(2);
    rig.window.offerPort(1);
    rig.pump.at(2.0, [&] { rig.option("optCOM2")->click(); });
    rig.click("cmdConfigura");

    QVERIFY(rig.option("optCOM2")->isChecked());
    QCOMPARE(rig.port.commPort(), 2);
    // The write kept its open port to the end.
    QCOMPARE(rig.port.log().count(PortEvent::Open), 1);
    QCOMPARE(rig.sentCount(kCommand), 2);
    QCOMPARE(rig.panel(1), QStringLiteral("Varlo não conectado ou porta COM inválida"));
}

void TestOperatorInput::closingTheWaitWindowLetsTheReadFinish()
{
    Rig rig(Rig::word("9600,n,8,1"));
    rig.window.show();
    bool closed = false;
    rig.pump.at(1.0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *wait = qobject_cast<frmAguarde *>(top); wait && wait->isVisible())
                closed = wait->close();
    });
    rig.window.findChild<QPushButton *>(QStringLiteral("cmdVerifica"))->click();

    QVERIFY(closed);
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(rig.panel(1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(rig.view.progressValues().last(), 132);
    QVERIFY(rig.window.isEnabled());
}

QTEST_MAIN(TestOperatorInput)
#include "tst_operator_input.moc"
