/*
 * Tests the main window's fixed layout (captions, tool tips, geometry, tab order, menus and status
 * panels) and its behaviour: which operation each command starts, how commands and the window are
 * enabled, the message boxes, the About box and how the program ends. CountingFixture replaces the
 * start-up, read and write operations with counters, so a test sees which one ran. The fixture's
 * port reports whether it is open and lists its events. Messages are read back from
 * MessageBox::recorded, which cleanup clears. Tests that need the program to end run the real
 * event loop through applicationQuitsAfter.
 */
#include "tests/ui/window_fixture.h"
#include "ui/messages.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

QRect twips(int left, int top, int width, int height)
{
    // Integer division by 15 truncates each value: 1695 becomes 113, 2655 becomes 177 and 375
    // becomes 25.
    return {left / 15, top / 15, width / 15, height / 15};
}

// An option button in a frame `frameWidth` twips wide, `index` from the top.
QRect optionTwips(int frameWidth, int index)
{
    // Options start 240 in and 360 down, step 360 per index, are 375 high, and are 270 narrower
    // than their frame. In a 1695-wide frame, index 2 gives twips(240, 1080, 1425, 375), which is
    // (16, 72, 95, 25).
    return twips(240, 360 + 360 * index, frameWidth - 270, 375);
}

QString captionOf(QWidget *widget)
{
    // Gives a button's text, a frame's title or a label's text; any other widget, such as Line1,
    // gives an empty string.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        return frame->title();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return {};
}

// Counts the operations the window's load and commands start.
struct CountingFixture : WindowFixture
{
    // Each counter counts the calls to one of the three operations that the constructor replaces.
    int startUps = 0;
    int reads = 0;
    int writes = 0;

    CountingFixture()
    {
        window.setStartUpOperation([this] { ++startUps; });
        window.setReadOperation([this] { ++reads; });
        window.setWriteOperation([this] { ++writes; });
    }
};

// Runs the application's event loop from `action` on; true when the program then ends by itself.
bool applicationQuitsAfter(const std::function<void()> &action)
{
    // If nothing ends the loop within 5000 ms, the timer exits it with code 1.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    giveUp.start(5000);
    // A zero-delay single shot posts the action so that it runs inside exec. exec returns 0 only
    // when the program quits by itself before the timer fires.
    QTimer::singleShot(0, qApp, action);
    return QCoreApplication::exec() == 0;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Clears the recorded messages after every test, so each message test counts only its own
    // messages.
    void cleanup() { MessageBox::recorded().clear(); }

    void initialControls_data();
    void initialControls();
    void captionsFitTheirControls();
    void windowFrame();
    void statusPanels();
    void menus();
    void focusAndTabOrder();
    void accessKeys_data();
    void accessKeys();
    void enterAndEscapeTriggerNothing();
    void commands_data();
    void commands();
    void aCommandWaitsForTheRunningOperation();
    void sairClosesThePortThenEnds_data();
    void sairClosesThePortThenEnds();
    void loadRunsTheStartUpBeforeTheWindowShows();
    void startUpThatUnloadsTheWindowEndsTheProgram();
    void commandEnabling_data();
    void commandEnabling();
    void windowEnabling();
    void panelTexts();
    void portInUseMessage();
    void unexpectedErrorMessage_data();
    void unexpectedErrorMessage();
    void closeWindowsEndsTheProgram();
    void closeControlLeavesAnOpenAboutBox();
    void aboutBoxIsOneModelessInstance_data();
    void aboutBoxIsOneModelessInstance();
    void aboutBoxOpensAnewAfterClose();
};

void TestMainWindow::initialControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QRect>("geometry");

    // The caption and tool tip are compared as written, spaces included, so " \"even\" " keeps its
    // surrounding blanks.
    auto row = [](const char *name, const char *caption, const char *toolTip, bool enabled,
                  QRect geometry) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption)
                            << QString::fromUtf8(toolTip) << enabled << geometry;
    };

    row("fraVelocidade", "Velocidade (BPS)", "", true, twips(240, 240, 1695, 2655));
    const char *const speeds[] = {"1200", "2400", "4800", "9600", "19200", "38400"};
    for (int i = 0; i < 6; ++i)
        row(qPrintable(QStringLiteral("opt") + QLatin1String(speeds[i])), speeds[i], "", true,
            optionTwips(1695, i));

    row("fraParidade", "Paridade", "", true, twips(2160, 240, 1695, 1575));
    row("optPar", "Par", " \"even\" ", true, optionTwips(1695, 0));
    row("optImpar", "Ímpar", " \"odd\" ", true, optionTwips(1695, 1));
    row("optNenhum", "Nenhum", "", true, optionTwips(1695, 2));

    row("fraBitDados", "Bits de dados", "", true, twips(4080, 240, 1695, 1215));
    row("opt7bit", "7", "", true, optionTwips(1695, 0));
    row("opt8bit", "8", "", true, optionTwips(1695, 1));

    row("fraStopBit", "Bits de parada", "", true, twips(6000, 240, 1695, 1215));
    row("opt1stop", "1", "", true, optionTwips(1695, 0));
    row("opt2stop", "2", "", true, optionTwips(1695, 1));

    row("fraProtocolo", "Protocolo", "", true, twips(240, 3120, 2895, 1215));
    row("optSTX", "<STX> Dados <ETX> <BCC> ", "", true, optionTwips(2895, 0));
    row("optDadosCR", "Dados + <CR>", "", true, optionTwips(2895, 1));

    row("fraPortaCOM", "Porta de comunicação", "", true, twips(3720, 2400, 2055, 1935));
    // The port options are the only controls that start disabled; offerPort enables them.
    for (int i = 0; i < 4; ++i)
        row(qPrintable(QStringLiteral("optCOM%1").arg(i + 1)),
            qPrintable(QStringLiteral("COM%1").arg(i + 1)), "", false, optionTwips(2055, i));

    row("cmdVerifica", "&Verifica", " Verifica a configuração atual do Varlo ", true,
        twips(6240, 1680, 1455, 375));
    row("cmdConfigura", "&Configura", " Configura o Varlo com os parâmetros seriais escolhidos ",
        true, twips(6240, 2160, 1455, 375));
    row("cmdSair", "&Sair", "", true, twips(6240, 2880, 1455, 375));
    row("picLogo", "", " Sobre... ", true, twips(6720, 3600, 495, 495));
    // Line1 sits at the origin, 528 pixels wide (7920 / 15) and 2 high.
    row("Line1", "", "", true, QRect(0, 0, 7920 / 15, 2));
}

void TestMainWindow::initialControls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(bool, enabled);
    QFETCH(QRect, geometry);

    WindowFixture f;
    QWidget *control = f.child(name);
    QVERIFY(control);
    QCOMPARE(captionOf(control), caption);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(control->isEnabled(), enabled);
    auto *button = qobject_cast<QAbstractButton *>(control);
    // No option starts checked.
    QVERIFY(!button || !button->isChecked());
    QCOMPARE(control->geometry(), geometry);
    // Every control sits either on the central widget or in a frame that sits directly on it, so
    // the geometry is relative to one of these two.
    QVERIFY(control->parentWidget() == f.window.centralWidget() ||
            control->parentWidget()->parentWidget() == f.window.centralWidget());
}

void TestMainWindow::captionsFitTheirControls()
{
    WindowFixture f;
    const QString family = QFontInfo(f.window.font()).family();
    // The geometry was set for these metric-compatible families; with any other font the widths
    // below would say nothing, so the test skips.
    if (!QStringList{"Liberation Sans", "Arimo", "Arial"}.contains(family))
        QSKIP("the layout's font is not installed (Debian package fonts-liberation2)");
    for (const auto *button : f.window.findChildren<QAbstractButton *>())
        QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->objectName()));
    for (const auto *frame : f.window.findChildren<QGroupBox *>())
        QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) + 16 <= frame->width(),
                 qPrintable(frame->objectName()));
}

void TestMainWindow::windowFrame()
{
    WindowFixture f;
    f.window.show();
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Configurador serial para Varlo"));
    // A minimum size equal to the maximum size fixes the window size.
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
    QCOMPARE(f.window.centralWidget()->size(), QSize(530, 296));
    // The status bar starts on the row just below the central widget and spans the full 530
    // pixels.
    QCOMPARE(f.window.statusBar()->geometry(),
             QRect(0, f.window.centralWidget()->geometry().bottom() + 1, 530, 25));
    QCOMPARE(f.window.centralWidget()->y(), f.window.menuBar()->height());

    const Qt::WindowFlags flags = f.window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    const QList<QSize> iconSizes = f.window.windowIcon().availableSizes();
    // These are the same two sizes as the installed PNG icons.
    QVERIFY(iconSizes.contains(QSize(32, 32)));
    QVERIFY(iconSizes.contains(QSize(48, 48)));
    QVERIFY(!f.child<QLabel>(QStringLiteral("picLogo"))->pixmap().isNull());
    QCOMPARE(f.child(QStringLiteral("picLogo"))->cursor().shape(), Qt::PointingHandCursor);
}

void TestMainWindow::statusPanels()
{
    WindowFixture f;
    f.window.show();
    QCOMPARE(f.window.statusBar()->objectName(), QStringLiteral("StatusBar"));

    const struct
    {
        int width;
        QString toolTip;
    } expected[] = {{334, QStringLiteral(" Status da comunicação ")},
                    {96, QStringLiteral(" Última configuração serial do Varlo ")},
                    {96, QStringLiteral(" Último protocolo configurado no Varlo ")}};
    // Starting left at -1 lets the first panel pass at x = 0; each later panel must stand further
    // right than the one before.
    int left = -1;
    for (int i = 0; i < 3; ++i) {
        auto *panel = f.child<QLabel>(QStringLiteral("StatusBarPanel%1").arg(i + 1));
        QVERIFY(panel);
        QVERIFY(f.window.statusBar()->isAncestorOf(panel));
        QCOMPARE(panel->width(), expected[i].width);
        QCOMPARE(panel->toolTip(), expected[i].toolTip);
        QVERIFY(panel->text().isEmpty());
        const int x = panel->mapTo(&f.window, QPoint()).x();
        QVERIFY2(x > left, "panels stand left to right");
        left = x;
    }
}

void TestMainWindow::menus()
{
    WindowFixture f;
    const QList<QAction *> bar = f.window.menuBar()->actions();
    // Exactly two entries on the bar: the Arquivo menu and mnuSobre, which is a command with no
    // menu.
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar[0]->text(), QStringLiteral("&Arquivo"));
    QCOMPARE(bar[0]->menu()->objectName(), QStringLiteral("mnuArquivo"));
    QCOMPARE(bar[1]->objectName(), QStringLiteral("mnuSobre"));
    QCOMPARE(bar[1]->text(), QStringLiteral("S&obre..."));
    QVERIFY2(!bar[1]->menu(), "S&obre... is a command on the bar itself");

    QStringList items;
    for (QAction *item : bar[0]->menu()->actions()) {
        items << item->objectName() + QLatin1Char('=') + item->text();
        QVERIFY(item->isEnabled());
        QVERIFY(!item->isCheckable());
        QVERIFY(item->shortcut().isEmpty());
    }
    QCOMPARE(items, QStringList({QStringLiteral("mnuVerifica=&Verifica"),
                                 QStringLiteral("mnuConfigura=&Configura"),
                                 QStringLiteral("mnuSair=&Sair")}));
}

void TestMainWindow::focusAndTabOrder()
{
    WindowFixture f;
    f.window.show();
    // Focus is settled only on an active window, so the test waits for activation before reading
    // focusWidget.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QCOMPARE(QApplication::focusWidget(), f.child(QStringLiteral("cmdVerifica")));

    // The order of the controls that take focus, from the first one round to it again.
    const QStringList expected = {
        "cmdVerifica", "cmdConfigura", "cmdSair",  "opt1200",  "opt2400",  "opt4800",
        "opt9600",     "opt19200",     "opt38400", "optPar",   "optImpar", "optNenhum",
        "opt7bit",     "opt8bit",      "opt1stop", "opt2stop", "optSTX",   "optDadosCR",
        "optCOM1",     "optCOM2",      "optCOM3",  "optCOM4"};
    QStringList chain;
    QWidget *widget = f.child(QStringLiteral("cmdVerifica"));
    // Walks the focus chain from cmdVerifica back round to it and keeps only the widgets that
    // accept Tab focus, which skips frames and labels. The loop ends only because the check above
    // puts cmdVerifica in the chain.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != f.child(QStringLiteral("cmdVerifica")));
    QCOMPARE(chain, expected);
}

void TestMainWindow::accessKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("terminations");

    QTest::newRow("Alt+V") << int(Qt::Key_V) << 1 << 0 << 0;
    QTest::newRow("Alt+C") << int(Qt::Key_C) << 0 << 1 << 0;
    QTest::newRow("Alt+S") << int(Qt::Key_S) << 0 << 0 << 1;
}

void TestMainWindow::accessKeys()
{
    QFETCH(int, key);
    QFETCH(int, reads);
    QFETCH(int, writes);
    QFETCH(int, terminations);

    CountingFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(&f.window, Qt::Key(key), Qt::AltModifier);
    // An access key animates the button's click, which lands a moment later.
    QTRY_COMPARE(f.reads + f.writes + f.terminations, 1);
    // Once the total reaches 1, these three comparisons check which operation it was.
    QCOMPARE(f.reads, reads);
    QCOMPARE(f.writes, writes);
    QCOMPARE(f.terminations, terminations);
}

void TestMainWindow::enterAndEscapeTriggerNothing()
{
    CountingFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // No push button is default or autoDefault, so Return and Enter on the focused button click
    // nothing.
    for (auto *button : f.window.findChildren<QPushButton *>()) {
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->isDefault());
    }
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(QApplication::focusWidget(), key);
    QCOMPARE(f.reads + f.writes + f.terminations, 0);
}

void TestMainWindow::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("writes");

    QTest::newRow("cmdVerifica") << "cmdVerifica" << 1 << 0;
    QTest::newRow("mnuVerifica") << "mnuVerifica" << 1 << 0;
    QTest::newRow("cmdConfigura") << "cmdConfigura" << 0 << 1;
    QTest::newRow("mnuConfigura") << "mnuConfigura" << 0 << 1;
}

void TestMainWindow::commands()
{
    QFETCH(QString, command);
    QFETCH(int, reads);
    QFETCH(int, writes);

    CountingFixture f;
    f.window.show();
    // A name that resolves to an action triggers that action; any other name clicks the widget of
    // that name.
    if (QAction *item = f.action(command))
        item->trigger();
    else
        QTest::mouseClick(f.child(command), Qt::LeftButton);
    QCOMPARE(f.reads, reads);
    QCOMPARE(f.writes, writes);
    // A command starts neither the start-up operation nor termination.
    QCOMPARE(f.startUps + f.terminations, 0);
}

void TestMainWindow::aCommandWaitsForTheRunningOperation()
{
    CountingFixture f;
    f.window.show();
    // An operation that turns the event loop while the operator clicks the other commands.
    f.window.setWriteOperation([&f] {
        ++f.writes;
        QTest::mouseClick(f.child(QStringLiteral("cmdVerifica")), Qt::LeftButton);
        f.action(QStringLiteral("mnuVerifica"))->trigger();
        f.action(QStringLiteral("mnuConfigura"))->trigger();
    });
    f.action(QStringLiteral("mnuConfigura"))->trigger();
    // None of the nested commands ran, not even after the write returned.
    QCOMPARE(f.writes, 1);
    QCOMPARE(f.reads, 0);

    f.action(QStringLiteral("mnuVerifica"))->trigger();
    // A later Verifica runs exactly once, so the running operation's hold ends when it returns,
    // and nothing left over from inside it runs then.
    QCOMPARE(f.reads, 1);
}

void TestMainWindow::sairClosesThePortThenEnds_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("aboutOpen");

    // Each row gives the command, whether the port is open beforehand and whether the About box is
    // open.
    QTest::newRow("button") << "cmdSair" << true << false;
    QTest::newRow("menu") << "mnuSair" << true << false;
    QTest::newRow("port closed already") << "cmdSair" << false << false;
    QTest::newRow("About box open") << "mnuSair" << true << true;
}

void TestMainWindow::sairClosesThePortThenEnds()
{
    QFETCH(QString, command);
    QFETCH(bool, portOpen);
    QFETCH(bool, aboutOpen);

    WindowFixture f;
    f.window.show();
    f.port.setPortOpen(portOpen);
    if (aboutOpen)
        f.action(QStringLiteral("mnuSobre"))->trigger();
    // Counts the events already present, so only the events caused by the command are compared.
    const int closesBefore = int(f.port.events().size());

    bool closedFirst = false;
    // Replaces termination with a record of whether the port was already closed when termination
    // ran.
    f.window.setTerminate([&] {
        ++f.terminations;
        closedFirst = !f.port.portOpen();
    });
    if (QAction *item = f.action(command))
        item->trigger();
    else
        QTest::mouseClick(f.child(command), Qt::LeftButton);

    QCOMPARE(f.terminations, 1);
    QVERIFY(closedFirst);
    // An open port gives exactly one new event, its close; an already closed port gives none.
    QCOMPARE(int(f.port.events().size()) - closesBefore, portOpen ? 1 : 0);
}

void TestMainWindow::loadRunsTheStartUpBeforeTheWindowShows()
{
    WindowFixture f;
    bool visibleDuringStartUp = true;
    f.window.setStartUpOperation([&] { visibleDuringStartUp = f.window.isVisible(); });
    // load returns true after running the start-up while the window is hidden, and it does not
    // show the window itself.
    QVERIFY(f.window.load());
    QVERIFY(!visibleDuringStartUp);
    QVERIFY(!f.window.isVisible());
}

void TestMainWindow::startUpThatUnloadsTheWindowEndsTheProgram()
{
    WindowFixture f;
    // The start-up shows the wait window, opens the port and then asks for all windows to close.
    f.window.setStartUpOperation([&] {
        f.window.showWaitWindow();
        f.port.setPortOpen(true);
        f.window.closeWindows();
    });
    // load then returns false; no frmAguarde remains, and the port is closed.
    QVERIFY(!f.window.load());
    QVERIFY(!f.window.isVisible());
    QVERIFY(topLevels(QStringLiteral("frmAguarde")).isEmpty());
    QVERIFY(!f.port.portOpen());
}

void TestMainWindow::commandEnabling_data()
{
    QTest::addColumn<ops::Command>("command");
    QTest::addColumn<QString>("name");

    QTest::newRow("button Verifica") << ops::Command::ButtonVerifica << "cmdVerifica";
    QTest::newRow("button Configura") << ops::Command::ButtonConfigura << "cmdConfigura";
    QTest::newRow("menu Verifica") << ops::Command::MenuVerifica << "mnuVerifica";
    QTest::newRow("menu Configura") << ops::Command::MenuConfigura << "mnuConfigura";
}

void TestMainWindow::commandEnabling()
{
    QFETCH(ops::Command, command);
    QFETCH(QString, name);

    WindowFixture f;
    const QStringList all = {"cmdVerifica", "cmdConfigura", "mnuVerifica", "mnuConfigura"};
    auto enabled = [&f](const QString &which) {
        if (QAction *item = f.action(which))
            return item->isEnabled();
        return f.child(which)->isEnabled();
    };

    // Disabling one command must leave the other three enabled, so a button and its menu item are
    // switched independently.
    f.window.setCommandEnabled(command, false);
    for (const QString &other : all)
        QCOMPARE(enabled(other), other != name);
    f.window.setCommandEnabled(command, true);
    for (const QString &other : all)
        QVERIFY(enabled(other));
}

void TestMainWindow::windowEnabling()
{
    CountingFixture f;
    f.window.show();
    f.window.setWindowEnabled(false);
    // The click is dropped while the window is disabled, and the menu bar is disabled too.
    QTest::mouseClick(f.child(QStringLiteral("cmdVerifica")), Qt::LeftButton);
    QVERIFY(!f.window.menuBar()->isEnabled());
    QCOMPARE(f.reads, 0);

    f.window.setWindowEnabled(true);
    QTest::mouseClick(f.child(QStringLiteral("cmdVerifica")), Qt::LeftButton);
    QCOMPARE(f.reads, 1);
}

void TestMainWindow::panelTexts()
{
    WindowFixture f;
    // Status goes to panel 1, Settings to panel 2 and Protocol to panel 3.
    f.window.setPanelText(ops::Panel::Status, QStringLiteral("OK - Aguardando nova configuração"));
    f.window.setPanelText(ops::Panel::Settings, QStringLiteral("9600,n,8,1"));
    f.window.setPanelText(ops::Panel::Protocol, QStringLiteral("<STX>"));
    QCOMPARE(f.child<QLabel>(QStringLiteral("StatusBarPanel1"))->text(),
             QStringLiteral("OK - Aguardando nova configuração"));
    QCOMPARE(f.child<QLabel>(QStringLiteral("StatusBarPanel2"))->text(),
             QStringLiteral("9600,n,8,1"));
    QCOMPARE(f.child<QLabel>(QStringLiteral("StatusBarPanel3"))->text(), QStringLiteral("<STX>"));
}

void TestMainWindow::portInUseMessage()
{
    WindowFixture f;
    // Presets Ok as the answer before the box is asked for.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.window.showPortInUse();
    QCOMPARE(MessageBox::recorded().size(), 1);
    const MessageBox::Message &message = MessageBox::recorded().first();
    QCOMPARE(message.text, QStringLiteral("Porta COM selecionada está sendo utilizada."));
    QCOMPARE(message.title, QStringLiteral("Erro!"));
    QCOMPARE(message.icon, QMessageBox::Warning);
    QCOMPARE(message.buttons, QMessageBox::Ok);
}

void TestMainWindow::unexpectedErrorMessage_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("lastLine");

    // The number is zero-filled to at least four digits: 5 gives "0005", 8002 stays as it is, and
    // 12345 keeps all five digits. An empty description leaves the line ending in "- ".
    QTest::newRow("four digits") << 8002 << "Número de porta inválido."
                                 << "Erro: 8002 - Número de porta inválido.";
    QTest::newRow("zero-filled") << 5 << "x"
                                 << "Erro: 0005 - x";
    QTest::newRow("five digits") << 12345 << ""
                                 << "Erro: 12345 - ";
}

void TestMainWindow::unexpectedErrorMessage()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, lastLine);

    WindowFixture f;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.window.showUnexpectedError(number, description);
    QCOMPARE(MessageBox::recorded().size(), 1);
    const MessageBox::Message &message = MessageBox::recorded().first();
    QCOMPARE(message.text, QStringLiteral("Houve um erro no programa. Caso ele persista, entre em "
                                          "contato com o fabricante.\n") +
                               lastLine);
    QCOMPARE(message.title, QStringLiteral("Configurador serial para Varlo"));
    QCOMPARE(message.icon, QMessageBox::Critical);
    QCOMPARE(message.buttons, QMessageBox::Ok);
}

void TestMainWindow::closeWindowsEndsTheProgram()
{
    WindowFixture f;
    f.window.show();
    f.window.showWaitWindow();
    f.port.setPortOpen(true);

    // closeWindows must end the event loop with code 0, hide the main window, remove the wait
    // window and close the port.
    QVERIFY(applicationQuitsAfter([&f] { f.window.closeWindows(); }));
    QVERIFY(!f.window.isVisible());
    QVERIFY(topLevels(QStringLiteral("frmAguarde")).isEmpty());
    QVERIFY(!f.port.portOpen());
}

void TestMainWindow::closeControlLeavesAnOpenAboutBox()
{
    WindowFixture f;
    f.window.show();
    f.action(QStringLiteral("mnuSobre"))->trigger();

    bool aboutStayed = false;
    // Closing the main window must not end the program while the About box is open: the zero-delay
    // check still runs, finds exactly one frmSobre and closes it, and only then does the loop end
    // with 0.
    QVERIFY(applicationQuitsAfter([&] {
        f.window.close();
        QTimer::singleShot(0, qApp, [&] {
            const QWidgetList about = topLevels(QStringLiteral("frmSobre"));
            aboutStayed = about.size() == 1;
            if (aboutStayed)
                about.first()->close();
        });
    }));
    QVERIFY(aboutStayed);
}

void TestMainWindow::aboutBoxIsOneModelessInstance_data()
{
    QTest::addColumn<bool>("secondByPicture");

    // The second request comes either from the menu again or from a click on the logo.
    QTest::newRow("menu twice") << false;
    QTest::newRow("menu, then the logo") << true;
}

void TestMainWindow::aboutBoxIsOneModelessInstance()
{
    QFETCH(bool, secondByPicture);

    CountingFixture f;
    f.window.show();
    f.action(QStringLiteral("mnuSobre"))->trigger();
    const QWidgetList first = topLevels(QStringLiteral("frmSobre"));
    QCOMPARE(first.size(), 1);
    QVERIFY(!first.first()->isModal());

    if (secondByPicture)
        QTest::mouseClick(f.child(QStringLiteral("picLogo")), Qt::LeftButton);
    else
        f.action(QStringLiteral("mnuSobre"))->trigger();
    // The second request brings no new window; the list is the same single box.
    QCOMPARE(topLevels(QStringLiteral("frmSobre")), first);

    // The main window stays usable meanwhile.
    QTest::mouseClick(f.child(QStringLiteral("cmdVerifica")), Qt::LeftButton);
    // The box is not modal, so the main window's commands still work while it is open.
    QCOMPARE(f.reads, 1);
}

void TestMainWindow::aboutBoxOpensAnewAfterClose()
{
    WindowFixture f;
    f.window.show();
    QTest::mouseClick(f.child(QStringLiteral("picLogo")), Qt::LeftButton);
    QPointer<QWidget> first = topLevels(QStringLiteral("frmSobre")).value(0);
    QVERIFY(first);
    // cmdOK closes the first box; the following check shows that the box is also deleted once
    // deferred deletions are processed.
    QTest::mouseClick(first->findChild<QWidget *>(QStringLiteral("cmdOK")), Qt::LeftButton);

    // Asked again before the closed box is deleted, and after.
    f.action(QStringLiteral("mnuSobre"))->trigger();
    QCOMPARE(topLevels(QStringLiteral("frmSobre")).size(), 1);
    // A box that is closed but not yet deleted is never reused; a new one is made.
    QVERIFY(topLevels(QStringLiteral("frmSobre")).first() != first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    // Processing the deferred deletion removes only the old box and leaves exactly one box
    // standing.
    QCOMPARE(topLevels(QStringLiteral("frmSobre")).size(), 1);
}

// QTEST_MAIN creates the application object whose event loop applicationQuitsAfter runs.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
