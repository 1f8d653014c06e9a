#pragma once

#include <QString>

namespace ops {

// The search counts a step at each speed, parity, data bits and stop bits it passes, the
// combinations the device cannot use included: 6 × (1 + 3 × (1 + 2 × (1 + 2))).
inline constexpr int kProgressSteps = 132;

// The settings the search tries, and the attempts a write makes at most.
inline constexpr int kCandidateCount = 36;
inline constexpr int kWriteAttempts = 3;

// The parameter and protocol options of the main window, in the window's order.
enum class Option {
    Speed1200,
    Speed2400,
    Speed4800,
    Speed9600,
    Speed19200,
    Speed38400,
    ParityEven, // optPar
    ParityOdd,  // optImpar
    ParityNone, // optNenhum
    DataBits7,
    DataBits8,
    StopBits1,
    StopBits2,
    ProtocolStx,
    ProtocolCr,
};

// The status bar's panels, numbered as the window shows them from the left.
enum class Panel { Status = 1, Settings, Protocol };

// The commands the operations enable and disable: the two buttons and their menu entries.
enum class Command { ButtonVerifica, ButtonConfigura, MenuVerifica, MenuConfigura };

// Everything the device operations need of the windows. The configurator's main window
// implements it with widgets; a terminal front end implements it with text.
class DeviceView
{
public:
    virtual ~DeviceView() = default;

    // Main window.
    virtual void setWindowEnabled(bool enabled) = 0;
    virtual void setCommandEnabled(Command command, bool enabled) = 0;
    virtual void setPanelText(Panel panel, const QString &text) = 0;
    virtual void DesabilitaOpcoes() = 0;
    virtual void HabilitaOpcoes() = 0;
    virtual bool isSelected(Option option) const = 0;
    // Selects the option and runs its click rule, also when it was selected already.
    virtual void selectOption(Option option) = 0;
    // Enables and selects the option of a present port; its rule sets the serial port's number.
    virtual void offerPort(int commPort) = 0;

    // Wait window.
    virtual void showWaitWindow() = 0;
    virtual void setProgress(int value) = 0; // 1 to kProgressSteps
    virtual void closeWaitWindow() = 0;      // does nothing when none is open

    // How far an operation got, told as numbers for a front end that shows them in words; the
    // window shows the progress bar instead.
    // The search is about to try its `number`th candidate, counted from 1 in the order tried.
    virtual void candidateStarted(int number) = 0;
    // The write starts attempt `number` of kWriteAttempts (a poll that timed out skips one).
    virtual void attemptStarted(int number) = 0;

    // Messages. Both return once the operator has acknowledged them.
    virtual void showPortInUse() = 0;
    virtual void showUnexpectedError(int number, const QString &description) = 0;
    // Unloads the main window and then the wait window: the program ends.
    virtual void closeWindows() = 0;
};

} // namespace ops
