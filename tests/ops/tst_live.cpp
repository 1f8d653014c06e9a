// The configurator against varlo-sim on a pseudo-terminal, in real time, through the system's
// own port layer. A pseudo-terminal carries no data bits and no parity enable, so the device
// answers 7 bits even parity where it is set to 8 bits without parity at the same speed.
#include "link/link_error.h"
#include "link/posix/posix_serial_port.h"
#include "tests/ops/live_rig.h"
#include "tests/ops/window_probe.h"
#include "tests/support/fixed_ports.h"
#include "tests/support/sim_process.h"
#include "ui/messages.h"

#include <QTest>

class TestLive : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBox::recorded().clear(); }

    void startUpShowsTheDevice();
    void startUpOnALineLeftByAnotherProgram();
    void writeThenReadFindsTheNewSettings();
    void portHeldByAnotherProgram();
    void hangUpDuringWrite();
};

void TestLive::startUpShowsTheDevice()
{
    SimProcess sim({"--config", "2400,o,7,2", "--protocol", "stx"});
    QVERIFY(!sim.path().isEmpty());
    LiveRig rig(sim.link());
    QVERIFY(rig.window.load());

    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("2400,o,7,2"));
    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(probe::panel(rig.window, 3), QStringLiteral("<STX>"));
    QCOMPARE(probe::selectedOptions(rig.window),
             (QStringList{"opt2400", "optImpar", "opt7bit", "opt2stop", "optSTX"}));
    QVERIFY(probe::option(rig.window, "optCOM1")->isChecked());
    QVERIFY(!rig.window.serialPort().portOpen());
}

// The line as a plain serial script's search left it: the candidate before the device's own
// changes nothing that the pseudo-terminal keeps, and the window still opens on the device.
void TestLive::startUpOnALineLeftByAnotherProgram()
{
    SimProcess sim({"--config", "38400,n,8,2"});
    QVERIFY(sim.leaveLineAs(SimProcess::kLineLeftByAScript));
    LiveRig rig(sim.link());
    MessageBox::setNextAnswer(QMessageBox::Ok); // a box would otherwise wait for the operator
    QVERIFY(rig.window.load());

    QVERIFY(MessageBox::recorded().isEmpty());
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("38400,n,8,2"));
    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("OK - Aguardando nova configuração"));
}

void TestLive::writeThenReadFindsTheNewSettings()
{
    SimProcess sim({"--config", "9600,n,8,1"});
    LiveRig rig(sim.link());
    QVERIFY(rig.window.load());
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("9600,n,8,1"));

    rig.view.selectOption(ops::Option::Speed4800);
    rig.view.selectOption(ops::Option::StopBits2);
    rig.view.selectOption(ops::Option::ProtocolStx);
    ops::Configura(rig.session);
    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("Varlo configurado com sucesso"));
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("4800,n,8,2"));

    ops::Verifica(rig.session);
    QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(rig.window.ConfigAtual(), QStringLiteral("4800,n,8,2"));
    QCOMPARE(probe::panel(rig.window, 3), QStringLiteral("<STX>"));
    QVERIFY(!rig.window.serialPort().portOpen());
}

void TestLive::portHeldByAnotherProgram()
{
    SimProcess sim;
    const FixedPorts ports(sim.link());
    PosixSerialPort other(ports);
    other.setPortOpen(true);

    LiveRig rig(sim.link());
    rig.window.show();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    ops::Verifica(rig.session);

    QCOMPARE(MessageBox::recorded().size(), 1);
    QCOMPARE(MessageBox::recorded().first().text,
             QStringLiteral("Porta COM selecionada está sendo utilizada."));
    QCOMPARE(probe::panel(rig.window, 1), QString());
    QVERIFY(rig.window.isEnabled());
    QVERIFY(!probe::enabled(rig.window, "cmdConfigura"));
    QVERIFY(!rig.window.serialPort().portOpen());
}

void TestLive::hangUpDuringWrite()
{
    // The programming command and two bytes of the frame reach the device; then the line dies.
    SimProcess sim({"--config", "9600,n,8,1", "--fault", "hang-up-after=12"});
    LiveRig rig(sim.link());
    rig.view.HabilitaOpcoes();
    for (ops::Option option : {ops::Option::Speed9600, ops::Option::DataBits8,
                               ops::Option::StopBits1, ops::Option::ProtocolCr})
        rig.view.selectOption(option);
    rig.window.ConfigAtual() = QStringLiteral("9600,n,8,1");
    rig.window.show();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    ops::Configura(rig.session);

    QCOMPARE(MessageBox::recorded().size(), 1);
    const MessageBox::Message message = MessageBox::recorded().first();
    QVERIFY2(message.text.startsWith("Houve um erro no programa. Caso ele persista, entre em "
                                     "contato com o fabricante.\nErro: "),
             qPrintable(message.text));
    QCOMPARE(message.icon, QMessageBox::Critical);
    QVERIFY(!rig.window.serialPort().portOpen());
    QVERIFY(!rig.window.isVisible());
}

QTEST_MAIN(TestLive)
#include "tst_live.moc"
