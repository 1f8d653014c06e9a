#pragma once

#include "link/port_directory.h"
#include "link/serial_port.h"
#include "ops/device_view.h"
#include "ui/host_registry.h"
#include "ui/system_info.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class frmAguarde;
class frmSobre;

// The configurator's main window. It owns the serial port and `ConfigAtual` for the whole run,
// and the device operations drive it through ops::DeviceView from the hooks they install.
class frmNorvo final : public QMainWindow, public ops::DeviceView
{
    Q_OBJECT
public:
    using Operation = std::function<void()>;

    explicit frmNorvo(std::unique_ptr<SerialPort> port);
    ~frmNorvo() override;

    SerialPort &serialPort() { return *m_port; }
    // The settings at which the device was last found or written; empty at start.
    QString &ConfigAtual() { return m_configAtual; }

    // The operations that the window's load and its commands run.
    void setStartUpOperation(Operation operation) { m_startUp = std::move(operation); }
    void setReadOperation(Operation operation) { m_read = std::move(operation); }
    void setWriteOperation(Operation operation) { m_write = std::move(operation); }
    // How "&Sair" ends the process once the port is closed; tests observe it here.
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

    // Runs the start-up operation; call it before show(). False when the start-up unloaded the
    // window, which means the program ends.
    bool load();

    // ops::DeviceView
    void setWindowEnabled(bool enabled) override;
    void setCommandEnabled(ops::Command command, bool enabled) override;
    void setPanelText(ops::Panel panel, const QString &text) override;
    void DesabilitaOpcoes() override;
    void HabilitaOpcoes() override;
    bool isSelected(ops::Option option) const override;
    void selectOption(ops::Option option) override;
    void offerPort(int commPort) override;
    void showWaitWindow() override;
    void setProgress(int value) override;
    void closeWaitWindow() override;
    // The progress bar shows how far an operation got; the counts add nothing to it.
    void candidateStarted(int) override {}
    void attemptStarted(int) override {}
    void showPortInUse() override;
    void showUnexpectedError(int number, const QString &description) override;
    void closeWindows() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static constexpr int kOptionCount = 15;

    void buildOptionFrames(QWidget *client, QMap<int, QWidget *> &tabOrder);
    void buildCommands(QWidget *client, QMap<int, QWidget *> &tabOrder);
    void buildMenus();
    void buildStatusBar();

    QRadioButton *button(ops::Option option) const;
    // Selects the option and runs its click rule, as an operator's click does.
    void select(QRadioButton *option);
    void runClickRule(QRadioButton *option);
    void opt7bit_Click();
    void opt8bit_Click();
    void optCOM_Click(int commPort);

    // Runs an operation unless one is running already: the operations turn the event loop
    // while they wait, and a second one would share the port with the first.
    void runOperation(const Operation &operation);
    void showAbout();
    void cmdSair_Click();
    void releasePort();

    std::unique_ptr<SerialPort> m_port;
    QString m_configAtual;
    Operation m_startUp;
    Operation m_read;
    Operation m_write;
    std::function<void()> m_terminate;
    bool m_operationRunning = false;
    bool m_unloaded = false;
    bool m_closePending = false; // the operator closed the window while an operation ran

    std::array<QRadioButton *, kOptionCount> m_options{}; // in ops::Option order
    std::array<QRadioButton *, kSlotCount> m_portOptions{};
    QList<QGroupBox *> m_lockedFrames; // in the order DesabilitaOpcoes disables them
    QPushButton *m_cmdVerifica = nullptr;
    QPushButton *m_cmdConfigura = nullptr;
    QAction *m_mnuVerifica = nullptr;
    QAction *m_mnuConfigura = nullptr;
    std::array<QLabel *, 3> m_panels{};

    QPointer<frmAguarde> m_waitWindow;
    QPointer<frmSobre> m_aboutBox;
    HostRegistry m_registry;
    DetachedLauncher m_launcher;
};
