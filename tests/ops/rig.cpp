/*
 * Builds and drives `Rig`. The constructor wires the simulated device, the two possible lines, the
 * main window over a `RecordingPort`, the view, the pump and the session, in the order the members
 * are declared. It then hooks the window's read, write and terminate operations to the session.
 * `chooseInWindow` selects a settings text's options in the window. `outcomeText` flattens an
 * outcome into one line of words. The probe helpers forward to the window probes.
 */
#include "tests/ops/rig.h"

#include "tests/ops/window_probe.h"

Rig::Rig(sim::Word word, sim::Faults faults, Line line)
    : Rig(word, faults, line, nullptr)
{}

// Members start in declaration order, so `simulated` and `scripted` already exist when the
// window's `RecordingPort` is built over one of them. An `outside` port takes precedence over
// `line`. `port` refers back to the recording port through `window.serialPort()`.
Rig::Rig(sim::Word word, sim::Faults faults, Line line, SerialPort *outside)
    : device(word, faults)
    , simulated(clock, device)
    , scripted(clock)
    , window(std::make_unique<RecordingPort>(outside ? *outside
                                             : line == Simulated
                                                 ? static_cast<SerialPort &>(simulated)
                                                 : scripted,
                                             clock))
    , port(static_cast<RecordingPort &>(window.serialPort()))
    , view(window, clock)
    , pump(clock)
    , session{{port, clock, pump}, view, window.ConfigAtual()}
{
    window.setReadOperation([this] { ops::Verifica(session); });
    window.setWriteOperation([this] { ops::Configura(session); });
    // Counts terminations and notes whether the port was still open at that moment, so a test can
    // check the port was released before the program ended.
    window.setTerminate([this] {
        ++terminations;
        portOpenAtTermination = port.portOpen();
    });
}

sim::Word Rig::word(const QString &settings, bool stx)
{
    // The settings text must parse, since the result of `fromText` is dereferenced unchecked.
    return sim::Word::forLine(*sim::Line::fromText(settings), stx);
}

void Rig::startUp(const PortDirectory &ports)
{
    // The stored operation keeps `ports` by reference, so the directory must outlive any later
    // start-up of this rig.
    window.setStartUpOperation([this, &ports] { ops::startUp(session, ports); });
    window.load();
}

void Rig::chooseInWindow(const QString &settings, bool stx)
{
    const QStringList fields = settings.split(',');
    // The options are enabled before any is selected.
    view.HabilitaOpcoes();
    // The speed is found by its offset from `Speed1200`, using its index in `kSpeedTexts`, so the
    // speed options must follow the order of `kSpeedTexts`.
    view.selectOption(ops::Option(int(ops::Option::Speed1200) + kSpeedTexts.indexOf(fields[0])));
    view.selectOption(fields[2] == "7" ? ops::Option::DataBits7 : ops::Option::DataBits8);
    // With "n" no parity option is selected.
    if (fields[1] != "n")
        view.selectOption(fields[1] == "e" ? ops::Option::ParityEven : ops::Option::ParityOdd);
    view.selectOption(fields[3] == "1" ? ops::Option::StopBits1 : ops::Option::StopBits2);
    view.selectOption(stx ? ops::Option::ProtocolStx : ops::Option::ProtocolCr);
    view.clear();
}

QString outcomeText(const ops::Outcome &outcome)
{
    // Both lists are indexed by enum value, so their order must match the enums'. For example, a
    // found outcome with settings and the CR protocol reads "found 9600,n,8,1 cr".
    static const QStringList kinds = {"found",   "not found", "written", "nothing selected",
                                      "refused", "error"};
    static const QStringList failures = {"timeout", "bcc", "nak", "wrong frame answer",
                                         "wrong poll answer"};
    QStringList words{kinds.at(int(outcome.kind))};
    if (!outcome.settings.isEmpty())
        words << outcome.settings;
    if (outcome.protocol)
        words << (*outcome.protocol == ops::Protocol::Stx ? "stx" : "cr");
    if (outcome.failure)
        words << failures.at(int(*outcome.failure));
    // An error number of zero means no error and adds no word.
    if (outcome.errorNumber != 0)
        words << QString::number(outcome.errorNumber);
    if (!outcome.errorDescription.isEmpty())
        words << outcome.errorDescription;
    return words.join(' ');
}

QRadioButton *Rig::option(const char *name) const
{
    return probe::option(window, name);
}

QStringList Rig::selectedOptions() const
{
    return probe::selectedOptions(window);
}

QString Rig::panel(int number) const
{
    return probe::panel(window, number);
}

bool Rig::enabled(const char *objectName) const
{
    return probe::enabled(window, objectName);
}
