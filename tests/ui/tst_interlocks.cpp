/*
 * Tests the interlocks among the main window's serial option buttons: how the data-bits choice
 * forces and limits the parity, how a port option sets the port's number, and how DesabilitaOpcoes
 * and HabilitaOpcoes lock and unlock the option block. Each test builds its own InterlockFixture,
 * a shown window with the fixture's port, and drives it either by simulated clicks or by
 * selectOption from code. The How column runs many cases both ways, so the click path and the code
 * path must agree. Snapshots of all other observable state, taken before and after an action, show
 * that the action changed nothing beyond its own target.
 */
#include "tests/ui/window_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

using ops::Option;

namespace {

// The fifteen option buttons of the block, in the order in which DesabilitaOpcoes is expected to
// disable them; the port options are not part of it.
const QStringList kBlockOptions = {"opt1200",  "opt2400",  "opt4800",  "opt9600",   "opt19200",
                                   "opt38400", "optPar",   "optImpar", "optNenhum", "opt7bit",
                                   "opt8bit",  "opt1stop", "opt2stop", "optSTX",    "optDadosCR"};
// The five frames that are disabled after all the options; fraPortaCOM is not among them and
// otherState checks it separately.
const QStringList kBlockFrames = {"fraBitDados", "fraParidade", "fraProtocolo", "fraStopBit",
                                  "fraVelocidade"};

// Enabled by its own flag, whatever its frame says.
bool ownEnabled(const QWidget *widget)
{
    // isEnabledTo(parent) looks only at the widgets below the parent, so it reads the widget's own
    // flag: an option with its own flag set counts as enabled even inside a disabled frame.
    return widget->isEnabledTo(widget->parentWidget());
}

// An operator's click on the option's indicator: the rest of its width is not its to take.
void clickOption(QRadioButton *option)
{
    // x = 8 puts the press on the indicator whatever the button's width; a 25-pixel-high option is
    // pressed at (8, 12).
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
}

// Chooses whether choose simulates an operator's click or calls window.selectOption.
enum class How { Click, Code };

struct InterlockFixture : WindowFixture
{
    // The window is shown before any test acts on it.
    InterlockFixture() { window.show(); }

    QRadioButton *option(const QString &name) const { return child<QRadioButton>(name); }
    // Uses ownEnabled, so a locked frame does not hide the state of an option's own flag.
    bool enabled(const QString &name) const { return ownEnabled(child(name)); }
    bool checked(const QString &name) const { return option(name)->isChecked(); }

    // The caller passes a matching button name and Option: a click uses only the name, and code
    // uses only the option.
    void choose(How how, const QString &name, Option option)
    {
        if (how == How::Click)
            clickOption(this->option(name));
        else
            window.selectOption(option);
    }

    // The port options and the port itself.
    QStringList portState() const
    {
        // Entries read like "optCOM1=off,disabled", and the last entry is the port's commPort
        // number.
        QStringList state;
        for (const char *name : {"optCOM1", "optCOM2", "optCOM3", "optCOM4"})
            state << QString::fromLatin1(name) + (checked(name) ? "=on" : "=off") +
                         (enabled(name) ? ",enabled" : ",disabled");
        state << QString::number(port.commPort());
        return state;
    }

    // Every selection, the commands, the picture, the status bar and the port's traffic.
    QStringList otherState() const
    {
        // Covers the checked state of the block, the enabled state of the port frame, the
        // commands, the picture, the status bar and the menu items, the three panel texts, the
        // count of port events and the open flag. Any side effect, such as traffic on the port,
        // changes the list.
        QStringList state;
        for (const QString &name : kBlockOptions)
            state << name + (checked(name) ? "=on" : "=off");
        for (const char *name :
             {"fraPortaCOM", "cmdVerifica", "cmdConfigura", "cmdSair", "picLogo", "StatusBar"})
            state << QString::fromLatin1(name) + (enabled(name) ? "=enabled" : "=disabled");
        for (const char *name : {"mnuVerifica", "mnuConfigura", "mnuSair", "mnuSobre"})
            state << QString::fromLatin1(name) +
                         (action(name)->isEnabled() ? "=enabled" : "=disabled");
        for (const char *name : {"StatusBarPanel1", "StatusBarPanel2", "StatusBarPanel3"})
            state << child<QLabel>(name)->text();
        state << QString::number(port.events().size()) << (port.portOpen() ? "open" : "closed");
        return state;
    }
};

// Records the order in which widgets change their enabled state.
class EnabledChanges : public QObject
{
public:
    // Installs itself as an event filter on every given widget. Each EnabledChange adds the
    // widget's objectName to order, so a widget that changes twice appears twice and an unchanged
    // widget does not appear.
    explicit EnabledChanges(const QList<QWidget *> &widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    QStringList order;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            order << watched->objectName();
        // Returning false lets every event still reach its widget.
        return false;
    }
};

} // namespace

// Lets How pass through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(How)

class TestInterlocks : public QObject
{
    Q_OBJECT

private slots:
    void dataBitsSetTheParity_data();
    void dataBitsSetTheParity();
    void operatorChoosesOnlyFittingParities();
    void parityFromCodeStandsAfterTheDataBits();
    void portOptionSetsThePortNumber_data();
    void portOptionSetsThePortNumber();
    void offeredPortsLeaveTheLowestSelected();
    void desabilitaLocksTheBlockInOrder();
    void habilitaEnablesTheFittingParities_data();
    void habilitaEnablesTheFittingParities();
    void proceduresTouchNothingElse_data();
    void proceduresTouchNothingElse();
};

void TestInterlocks::dataBitsSetTheParity_data()
{
    QTest::addColumn<QList<Option>>("before");
    QTest::addColumn<How>("how");
    QTest::addColumn<Option>("dataBits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<bool>("parEnabled");
    QTest::addColumn<bool>("imparEnabled");
    QTest::addColumn<bool>("nenhumEnabled");

    // In these rows, 7 bits leave Par checked with Par and Ímpar enabled and Nenhum disabled. 8
    // bits leave Nenhum checked and as the only enabled parity. Choosing 7 again while Ímpar is in
    // force returns the parity to Par.
    const QList<Option> eightNone = {Option::DataBits8};
    const QList<Option> sevenOdd = {Option::DataBits7, Option::ParityOdd};
    QTest::newRow("8 to 7, click")
        << eightNone << How::Click << Option::DataBits7 << "optPar" << true << true << false;
    QTest::newRow("8 to 7, code") << eightNone << How::Code << Option::DataBits7 << "optPar" << true
                                  << true << false;
    QTest::newRow("7 odd to 8, click")
        << sevenOdd << How::Click << Option::DataBits8 << "optNenhum" << false << false << true;
    QTest::newRow("7 odd to 8, code")
        << sevenOdd << How::Code << Option::DataBits8 << "optNenhum" << false << false << true;
    QTest::newRow("7 odd, 7 again by click")
        << sevenOdd << How::Click << Option::DataBits7 << "optPar" << true << true << false;
    QTest::newRow("7 odd, 7 again by code")
        << sevenOdd << How::Code << Option::DataBits7 << "optPar" << true << true << false;
    QTest::newRow("8, 8 again by code")
        << eightNone << How::Code << Option::DataBits8 << "optNenhum" << false << false << true;
}

void TestInterlocks::dataBitsSetTheParity()
{
    QFETCH(QList<Option>, before);
    QFETCH(How, how);
    QFETCH(Option, dataBits);
    QFETCH(QString, parity);
    QFETCH(bool, parEnabled);
    QFETCH(bool, imparEnabled);
    QFETCH(bool, nenhumEnabled);

    InterlockFixture f;
    // Unlocks the block first so that clicks reach the options; the before selections are then
    // made from code.
    f.window.HabilitaOpcoes();
    for (Option option : before)
        f.window.selectOption(option);

    // DataBits7 maps to opt7bit, and any other value maps to opt8bit.
    f.choose(how, dataBits == Option::DataBits7 ? "opt7bit" : "opt8bit", dataBits);
    QVERIFY(f.window.isSelected(dataBits));
    QVERIFY(f.checked(parity));
    QCOMPARE(f.enabled("optPar"), parEnabled);
    QCOMPARE(f.enabled("optImpar"), imparEnabled);
    QCOMPARE(f.enabled("optNenhum"), nenhumEnabled);
}

void TestInterlocks::operatorChoosesOnlyFittingParities()
{
    InterlockFixture f;
    f.window.HabilitaOpcoes();

    // With 7 bits a click on Nenhum does not take, so Par stays checked, while Ímpar is accepted.
    // With 8 bits clicks on Par and Ímpar both leave Nenhum checked.
    clickOption(f.option("opt7bit"));
    clickOption(f.option("optNenhum"));
    QVERIFY(f.checked("optPar"));
    clickOption(f.option("optImpar"));
    QVERIFY(f.checked("optImpar"));

    clickOption(f.option("opt8bit"));
    clickOption(f.option("optPar"));
    clickOption(f.option("optImpar"));
    QVERIFY(f.checked("optNenhum"));
}

void TestInterlocks::parityFromCodeStandsAfterTheDataBits()
{
    InterlockFixture f;
    f.window.HabilitaOpcoes();
    // Ímpar comes after DataBits7 in the list. Choosing 7 bits sets Par, so a parity chosen before
    // the data bits would not remain in force.
    for (Option option : {Option::Speed9600, Option::DataBits7, Option::ParityOdd,
                          Option::StopBits2, Option::ProtocolStx})
        f.window.selectOption(option);
    for (Option option : {Option::Speed9600, Option::DataBits7, Option::ParityOdd,
                          Option::StopBits2, Option::ProtocolStx})
        QVERIFY(f.window.isSelected(option));
    QVERIFY(!f.window.isSelected(Option::ParityEven));
}

void TestInterlocks::portOptionSetsThePortNumber_data()
{
    QTest::addColumn<int>("commPort");
    QTest::addColumn<bool>("portOpen");

    // The last row shows that choosing a port neither checks nor closes a port that is already
    // open.
    QTest::newRow("COM3") << 3 << false;
    QTest::newRow("COM4") << 4 << false;
    QTest::newRow("COM2 while a write holds the port open") << 2 << true;
}

void TestInterlocks::portOptionSetsThePortNumber()
{
    QFETCH(int, commPort);
    QFETCH(bool, portOpen);

    InterlockFixture f;
    // Offering ports 4 down to 1 enables all four options and, as
    // offeredPortsLeaveTheLowestSelected shows, leaves port 1 selected. Every row therefore moves
    // to a port other than the current one.
    for (int port = 4; port >= 1; --port)
        f.window.offerPort(port);
    f.window.HabilitaOpcoes();
    f.window.selectOption(Option::DataBits7);
    // The port is opened before the snapshot, so otherState records "open" and must still read
    // "open" afterwards.
    f.port.setPortOpen(portOpen);
    const QStringList before = f.otherState();

    clickOption(f.option(QStringLiteral("optCOM%1").arg(commPort)));
    QCOMPARE(f.port.commPort(), commPort);
    // Nothing else moved: no exchange, no panel text, no other group.
    QCOMPARE(f.otherState(), before);
}

void TestInterlocks::offeredPortsLeaveTheLowestSelected()
{
    InterlockFixture f;
    // Each offer moves the selection to the lower port: 4, then 2. Only offered ports become
    // enabled, and offering causes no port traffic.
    f.window.offerPort(4);
    QCOMPARE(f.port.commPort(), 4);
    f.window.offerPort(2);
    QCOMPARE(f.port.commPort(), 2);

    QVERIFY(f.checked("optCOM2"));
    QVERIFY(!f.checked("optCOM4"));
    QVERIFY(f.enabled("optCOM4"));
    QVERIFY(!f.enabled("optCOM1"));
    QVERIFY(!f.enabled("optCOM3"));
    QVERIFY(f.port.events().isEmpty());
}

void TestInterlocks::desabilitaLocksTheBlockInOrder()
{
    InterlockFixture f;
    QList<QWidget *> block;
    // Watches every block widget, options first and then frames, in the order the lock is expected
    // to follow.
    for (const QString &name : kBlockOptions + kBlockFrames)
        block << f.child(name);
    EnabledChanges changes(block);

    f.window.DesabilitaOpcoes();
    // The order must equal the list exactly, so every widget changes state exactly once; all of
    // them start enabled.
    QCOMPARE(changes.order, kBlockOptions + kBlockFrames);
    for (QWidget *widget : block)
        QVERIFY2(!ownEnabled(widget), qPrintable(widget->objectName()));
}

void TestInterlocks::habilitaEnablesTheFittingParities_data()
{
    QTest::addColumn<QList<Option>>("selected");
    QTest::addColumn<bool>("lockedBefore");
    QTest::addColumn<bool>("parEnabled");
    QTest::addColumn<bool>("imparEnabled");
    QTest::addColumn<bool>("nenhumEnabled");

    // The parity in force decides: with Par or Ímpar checked, Par and Ímpar are enabled; with
    // Nenhum checked, or with nothing selected, only Nenhum is enabled. The unlocked rows show
    // that the rule holds on a window that was never locked.
    QTest::newRow("locked, nothing selected") << QList<Option>{} << true << false << false << true;
    QTest::newRow("locked, Par") << QList<Option>{Option::DataBits7} << true << true << true
                                 << false;
    QTest::newRow("locked, Ímpar")
        << QList<Option>{Option::DataBits7, Option::ParityOdd} << true << true << true << false;
    QTest::newRow("locked, Nenhum")
        << QList<Option>{Option::DataBits8} << true << false << false << true;
    // The parity in force decides, not the data bits.
    QTest::newRow("locked, Ímpar with 8 bits")
        << QList<Option>{Option::DataBits8, Option::ParityOdd} << true << true << true << false;
    QTest::newRow("unlocked, 7 bits")
        << QList<Option>{Option::DataBits7} << false << true << true << false;
    QTest::newRow("unlocked, 8 bits")
        << QList<Option>{Option::DataBits8} << false << false << false << true;
}

void TestInterlocks::habilitaEnablesTheFittingParities()
{
    QFETCH(QList<Option>, selected);
    QFETCH(bool, lockedBefore);
    QFETCH(bool, parEnabled);
    QFETCH(bool, imparEnabled);
    QFETCH(bool, nenhumEnabled);

    InterlockFixture f;
    for (Option option : selected)
        f.window.selectOption(option);
    if (lockedBefore)
        f.window.DesabilitaOpcoes();

    f.window.HabilitaOpcoes();
    QCOMPARE(f.enabled("optPar"), parEnabled);
    QCOMPARE(f.enabled("optImpar"), imparEnabled);
    QCOMPARE(f.enabled("optNenhum"), nenhumEnabled);
    // isEnabled is the effective state, so each frame must be unlocked along with the options it
    // holds.
    for (const QString &name : kBlockOptions + kBlockFrames)
        if (!name.startsWith("optPar") && name != "optImpar" && name != "optNenhum")
            QVERIFY2(f.child(name)->isEnabled(), qPrintable(name));
}

void TestInterlocks::proceduresTouchNothingElse_data()
{
    QTest::addColumn<bool>("lock");

    QTest::newRow("DesabilitaOpcoes") << true;
    QTest::newRow("HabilitaOpcoes") << false;
}

void TestInterlocks::proceduresTouchNothingElse()
{
    QFETCH(bool, lock);

    InterlockFixture f;
    // Builds a mixed state: ports 3 and 1 offered, five selections, both Configura commands
    // disabled and a status text.
    f.window.offerPort(3);
    f.window.offerPort(1);
    f.window.HabilitaOpcoes();
    for (Option option : {Option::Speed4800, Option::DataBits7, Option::ParityOdd,
                          Option::StopBits2, Option::ProtocolStx})
        f.window.selectOption(option);
    f.window.setCommandEnabled(ops::Command::ButtonConfigura, false);
    f.window.setCommandEnabled(ops::Command::MenuConfigura, false);
    f.window.setPanelText(ops::Panel::Status, QStringLiteral("OK - Aguardando nova configuração"));
    // portState holds the port options' enabled flags, but otherState holds only the checked state
    // of the block options. The procedures may change the enabled state of the options, which is
    // their job, and nothing else.
    const QStringList before = f.portState() + f.otherState();

    // A second call must leave the same state as the first, so a repeated lock or unlock also
    // changes nothing else.
    for (int twice = 0; twice < 2; ++twice) {
        if (lock)
            f.window.DesabilitaOpcoes();
        else
            f.window.HabilitaOpcoes();
        QCOMPARE(f.portState() + f.otherState(), before);
    }
}

// QTEST_MAIN creates the application object that widgets need.
QTEST_MAIN(TestInterlocks)
#include "tst_interlocks.moc"
