/*
 * Builds the main window from layout tables and lets the device operations drive it through
 * ops::DeviceView. The constructor lays out the option frames, the command buttons, the menus and
 * the status bar in twips, then chains the widgets into a tab order by the numbers the tables give
 * them. Buttons and menu items both go through runOperation, which lets one operation run at a
 * time and holds back a close asked for meanwhile until that operation ends. closeWindows marks
 * the window unloaded so that its own close goes through, while cmdSair_Click closes the port and
 * ends the process through m_terminate.
 */
#include "ui/main_window.h"

#include "link/link_error.h"
#include "ops/status_texts.h"
#include "ui/about_box.h"
#include "ui/clickable_picture.h"
#include "ui/form_metrics.h"
#include "ui/images.h"
#include "ui/messages.h"
#include "ui/wait_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <cstdlib>

namespace {

// One radio button: its object name, its UTF-8 caption, its place in the tab order and an optional
// UTF-8 tool tip.
struct OptionLayout
{
    const char *name;
    const char *caption;
    int tab;
    const char *toolTip = nullptr;
};

// A group box and its radio buttons, which addFrame stacks in one column in list order.
struct FrameLayout
{
    const char *name;
    const char *caption;
    QRect geometry;
    QList<OptionLayout> options; // top to bottom
};

// The parameter and protocol block, its options in ops::Option order.
const FrameLayout kBlockFrames[] = {
    {"fraVelocidade",
     "Velocidade (BPS)",
     twipsRect(240, 240, 1695, 2655),
     {{"opt1200", "1200", 3},
      {"opt2400", "2400", 4},
      {"opt4800", "4800", 5},
      {"opt9600", "9600", 6},
      {"opt19200", "19200", 7},
      {"opt38400", "38400", 8}}},
    {"fraParidade",
     "Paridade",
     twipsRect(2160, 240, 1695, 1575),
     {{"optPar", "Par", 9, " \"even\" "},
      {"optImpar", "Ímpar", 10, " \"odd\" "},
      {"optNenhum", "Nenhum", 11}}},
    {"fraBitDados",
     "Bits de dados",
     twipsRect(4080, 240, 1695, 1215),
     {{"opt7bit", "7", 12}, {"opt8bit", "8", 13}}},
    {"fraStopBit",
     "Bits de parada",
     twipsRect(6000, 240, 1695, 1215),
     {{"opt1stop", "1", 14}, {"opt2stop", "2", 15}}},
    {"fraProtocolo",
     "Protocolo",
     twipsRect(240, 3120, 2895, 1215),
     {{"optSTX", "<STX> Dados <ETX> <BCC> ", 16}, {"optDadosCR", "Dados + <CR>", 17}}},
};

// The port options, whose index plus one is the COM number used by offerPort and optCOM_Click.
const FrameLayout kPortFrame = {"fraPortaCOM",
                                "Porta de comunicação",
                                twipsRect(3720, 2400, 2055, 1935),
                                {{"optCOM1", "COM1", 18},
                                 {"optCOM2", "COM2", 19},
                                 {"optCOM3", "COM3", 20},
                                 {"optCOM4", "COM4", 21}}};

// Every block frame but not the port frame, so DesabilitaOpcoes leaves the port frame enabled; the
// names must match those in kBlockFrames.
const char *const kLockedFrameNames[] = {"fraBitDados", "fraParidade", "fraProtocolo", "fraStopBit",
                                         "fraVelocidade"};

struct PanelLayout
{
    const char *name;
    int width;
    const char *toolTip;
};

// Widths are in twips. Entry i serves panel number i + 1, because setPanelText subtracts one.
const PanelLayout kPanels[] = {
    {"StatusBarPanel1", 5010, " Status da comunicação "},
    {"StatusBarPanel2", 1440, " Última configuração serial do Varlo "},
    {"StatusBarPanel3", 1440, " Último protocolo configurado no Varlo "},
};

const QString kUnexpectedError = QStringLiteral(
    "Houve um erro no programa. Caso ele persista, entre em contato com o fabricante.");

// Creates the frame and its options, registers each option in tabOrder under its tab number, and
// returns the options top to bottom.
QList<QRadioButton *> addFrame(QWidget *client, const FrameLayout &frameLayout,
                               QMap<int, QWidget *> &tabOrder)
{
    auto *frame = new QGroupBox(QString::fromUtf8(frameLayout.caption), client);
    frame->setObjectName(QLatin1String(frameLayout.name));
    frame->setGeometry(frameLayout.geometry);

    QList<QRadioButton *> options;
    // The first option sits 360 twips below the frame's top and each next one 360 twips lower,
    // e.g. the third at 1080.
    int top = 360;
    for (const OptionLayout &entry : frameLayout.options) {
        auto *option = new QRadioButton(QString::fromUtf8(entry.caption), frame);
        option->setObjectName(QLatin1String(entry.name));
        // As wide as the frame's border allows.
        option->setGeometry(twips(240), twips(top), frameLayout.geometry.width() - twips(270),
                            twips(375));
        if (entry.toolTip)
            option->setToolTip(QString::fromUtf8(entry.toolTip));
        // QMap::insert replaces a widget already stored under the same number, so tab numbers must
        // be unique across all the tables.
        tabOrder.insert(entry.tab, option);
        options.append(option);
        top += 360;
    }
    return options;
}

QPushButton *addButton(QWidget *client, const char *name, const QString &caption, QRect geometry,
                       const QString &toolTip = {})
{
    auto *button = new QPushButton(caption, client);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // An empty tool tip, the default, shows none.
    button->setToolTip(toolTip);
    button->setAutoDefault(false); // neither Enter nor Escape triggers a command
    return button;
}

} // namespace

// CustomizeWindowHint with only these hints leaves the window without a maximize button.
frmNorvo::frmNorvo(std::unique_ptr<SerialPort> port)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint)
    , m_port(std::move(port))
    , m_terminate([] { std::_Exit(EXIT_SUCCESS); })
{
    setObjectName(QStringLiteral("frmNorvo"));
    useFormFont(this);
    setWindowTitle(kApplicationTitle);
    setWindowIcon(logoIcon());

    auto *client = new QWidget(this);
    client->setFixedSize(twips(7950), twips(4440));
    setCentralWidget(client);

    QMap<int, QWidget *> tabOrder;
    // The tab numbers, not the build order, decide the tab order.
    buildOptionFrames(client, tabOrder);
    buildCommands(client, tabOrder);
    buildMenus();
    buildStatusBar();

    QWidget *previous = nullptr;
    // QMap iterates in key order, so focus moves through the commands (0 to 2) and then the
    // options (3 to 21).
    for (QWidget *widget : std::as_const(tabOrder)) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    // Together with the fixed client size this keeps the window from being resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_cmdVerifica->setFocus();
}

frmNorvo::~frmNorvo()
{
    // Both windows have no parent, so the main window deletes them itself; QPointer reads null
    // once a window is gone, and deleting null does nothing.
    delete m_aboutBox.data();
    delete m_waitWindow.data();
}

void frmNorvo::buildOptionFrames(QWidget *client, QMap<int, QWidget *> &tabOrder)
{
    QList<QRadioButton *> block;
    for (const FrameLayout &frame : kBlockFrames)
        block += addFrame(client, frame, tabOrder);
    // The tables must hold exactly kOptionCount block options in ops::Option order, because
    // button() indexes m_options by enum value.
    Q_ASSERT(block.size() == kOptionCount);
    std::copy(block.begin(), block.end(), m_options.begin());

    const QList<QRadioButton *> ports = addFrame(client, kPortFrame, tabOrder);
    Q_ASSERT(ports.size() == kSlotCount);
    std::copy(ports.begin(), ports.end(), m_portOptions.begin());
    for (QRadioButton *option : ports)
        option->setEnabled(false); // the start-up offers the ports that exist

    // findChild looks up the client's descendants by object name.
    for (const char *name : kLockedFrameNames)
        m_lockedFrames.append(client->findChild<QGroupBox *>(QLatin1String(name)));

    // Only an operator's click emits clicked; selections made in code reach the rules through
    // select().
    for (QRadioButton *option : block + ports)
        connect(option, &QRadioButton::clicked, this, [this, option] { runClickRule(option); });
}

void frmNorvo::buildCommands(QWidget *client, QMap<int, QWidget *> &tabOrder)
{
    auto *line = new QFrame(client);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 0, twips(7920), 2);

    m_cmdVerifica = addButton(client, "cmdVerifica", QStringLiteral("&Verifica"),
                              twipsRect(6240, 1680, 1455, 375),
                              QStringLiteral(" Verifica a configuração atual do Varlo "));
    m_cmdConfigura = addButton(
        client, "cmdConfigura", QStringLiteral("&Configura"), twipsRect(6240, 2160, 1455, 375),
        QStringLiteral(" Configura o Varlo com os parâmetros seriais escolhidos "));
    QPushButton *cmdSair =
        addButton(client, "cmdSair", QStringLiteral("&Sair"), twipsRect(6240, 2880, 1455, 375));
    tabOrder.insert(0, m_cmdVerifica);
    tabOrder.insert(1, m_cmdConfigura);
    tabOrder.insert(2, cmdSair);

    auto *picLogo = new ClickablePicture(client);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    picLogo->setGeometry(twipsRect(6720, 3600, 495, 495));
    picLogo->setToolTip(QStringLiteral(" Sobre... "));
    picLogo->setPixmap(logoIcon().pixmap(32, 32));

    // Buttons and menu items both go through runOperation, so its guard covers both.
    connect(m_cmdVerifica, &QPushButton::clicked, this, [this] { runOperation(m_read); });
    connect(m_cmdConfigura, &QPushButton::clicked, this, [this] { runOperation(m_write); });
    connect(cmdSair, &QPushButton::clicked, this, &frmNorvo::cmdSair_Click);
    connect(picLogo, &ClickablePicture::clicked, this, &frmNorvo::showAbout);
}

void frmNorvo::buildMenus()
{
    QMenu *mnuArquivo = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    mnuArquivo->setObjectName(QStringLiteral("mnuArquivo"));
    m_mnuVerifica = mnuArquivo->addAction(QStringLiteral("&Verifica"));
    m_mnuVerifica->setObjectName(QStringLiteral("mnuVerifica"));
    m_mnuConfigura = mnuArquivo->addAction(QStringLiteral("&Configura"));
    m_mnuConfigura->setObjectName(QStringLiteral("mnuConfigura"));
    QAction *mnuSair = mnuArquivo->addAction(QStringLiteral("&Sair"));
    mnuSair->setObjectName(QStringLiteral("mnuSair"));
    QAction *mnuSobre = menuBar()->addAction(QStringLiteral("S&obre..."));
    mnuSobre->setObjectName(QStringLiteral("mnuSobre"));

    connect(m_mnuVerifica, &QAction::triggered, this, [this] { runOperation(m_read); });
    connect(m_mnuConfigura, &QAction::triggered, this, [this] { runOperation(m_write); });
    connect(mnuSair, &QAction::triggered, this, &frmNorvo::cmdSair_Click);
    connect(mnuSobre, &QAction::triggered, this, &frmNorvo::showAbout);
}

void frmNorvo::buildStatusBar()
{
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(twips(375));

    // One strip of abutting panels: the bar's own spacing would not leave them their widths.
    auto *strip = new QWidget(bar);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // m_panels has three slots, one for each entry of kPanels.
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        const PanelLayout &panelLayout = kPanels[i];
        auto *panel = new QLabel(strip);
        panel->setObjectName(QLatin1String(panelLayout.name));
        panel->setFixedWidth(twips(panelLayout.width));
        panel->setToolTip(QString::fromUtf8(panelLayout.toolTip));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        row->addWidget(panel);
        m_panels[i] = panel;
    }
    // The stretch keeps the panels packed at the left at their fixed widths.
    row->addStretch();
    // Stretch factor 1 lets the strip fill the bar.
    bar->addWidget(strip, 1);
    setStatusBar(bar);
}

bool frmNorvo::load()
{
    // The start-up may call closeWindows, which sets m_unloaded; that flag is what load reports.
    runOperation(m_startUp);
    return !m_unloaded;
}

void frmNorvo::runOperation(const Operation &operation)
{
    // An operation that was never set is empty and does nothing.
    if (m_operationRunning || !operation)
        return;
    m_operationRunning = true;
    operation();
    m_operationRunning = false;
    // The operation has closed the port by now: a close asked for meanwhile can take effect.
    if (m_closePending && !m_unloaded) {
        m_closePending = false;
        close();
    }
}

void frmNorvo::closeEvent(QCloseEvent *event)
{
    // Closing in the middle of an exchange would pull the window from under the operation that
    // still drives it; the close waits for the operation's end. Unloading by the operations
    // themselves goes through at once.
    if (m_operationRunning && !m_unloaded) {
        // runOperation reads this flag after the operation returns and closes the window then.
        m_closePending = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void frmNorvo::setWindowEnabled(bool enabled)
{
    setEnabled(enabled);
}

void frmNorvo::setCommandEnabled(ops::Command command, bool enabled)
{
    switch (command) {
    case ops::Command::ButtonVerifica:
        m_cmdVerifica->setEnabled(enabled);
        break;
    case ops::Command::ButtonConfigura:
        m_cmdConfigura->setEnabled(enabled);
        break;
    case ops::Command::MenuVerifica:
        m_mnuVerifica->setEnabled(enabled);
        break;
    case ops::Command::MenuConfigura:
        m_mnuConfigura->setEnabled(enabled);
        break;
    }
}

void frmNorvo::setPanelText(ops::Panel panel, const QString &text)
{
    // Panel numbers start at 1, and at() throws for any number outside 1..3.
    m_panels.at(std::size_t(panel) - 1)->setText(text);
}

void frmNorvo::showWaitWindow()
{
    // Any earlier wait window is destroyed first, so at most one is open.
    closeWaitWindow();
    // The window has no parent; it deletes itself when the operator closes it, and m_waitWindow
    // then reads null.
    m_waitWindow = new frmAguarde;
    m_waitWindow->show();
}

void frmNorvo::setProgress(int value)
{
    // The call is ignored after the operator has closed the wait window.
    if (m_waitWindow)
        m_waitWindow->setProgress(value);
}

void frmNorvo::closeWaitWindow()
{
    delete m_waitWindow.data();
}

void frmNorvo::showPortInUse()
{
    // No parent: a read shows it while this window is disabled.
    MessageBox::show(nullptr, {ops::texts::portInUseMessage, QStringLiteral("Erro!"),
                               QMessageBox::Warning, QMessageBox::Ok});
}

void frmNorvo::showUnexpectedError(int number, const QString &description)
{
    // The number is padded to four digits, e.g. 53 and "File not found" give "Erro: 0053 - File
    // not found" on the line after the general text.
    const QString text = kUnexpectedError + QLatin1Char('\n') + QStringLiteral("Erro: ") +
                         QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')) +
                         QStringLiteral(" - ") + description;
    // No parent, as with the port message.
    MessageBox::show(nullptr, {text, kApplicationTitle, QMessageBox::Critical, QMessageBox::Ok});
}

void frmNorvo::closeWindows()
{
    // This is set first so that closeEvent lets the close through even while an operation runs,
    // and runOperation does not close again afterwards.
    m_unloaded = true;
    releasePort();
    close();
    // The wait window has no parent, so closing the main window alone would leave it open.
    closeWaitWindow();
}

void frmNorvo::showAbout()
{
    // A box closed a moment ago may still await its deletion: it is not the open one.
    if (!m_aboutBox || !m_aboutBox->isVisible())
        m_aboutBox = new frmSobre(m_registry, m_launcher);
    // raise and activateWindow bring an already open box to the front.
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

void frmNorvo::cmdSair_Click()
{
    // releasePort swallows LinkError, so the process ends even when closing the port fails.
    releasePort();
    m_terminate();
}

void frmNorvo::releasePort()
{
    try {
        if (m_port->portOpen())
            m_port->setPortOpen(false);
    } catch (const LinkError &) {
        // The window is going away and has nobody left to tell; the process's end frees the port.
    }
}
