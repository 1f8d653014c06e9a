#pragma once

#include "link/config_word.h"
#include "link/port_directory.h"
#include "link/virtual_clock.h"
#include "ops/operations.h"
#include "sim/device.h"
#include "sim/simulated_port.h"
#include "tests/support/recording_port.h"
#include "tests/support/recording_view.h"
#include "tests/support/scheduled_pump.h"
#include "tests/support/scripted_port.h"
#include "ui/main_window.h"

#include <QMap>
#include <QRadioButton>
#include <QStringList>

// The configurator's real main window and operations in virtual time, with either a simulated
// device or a scripted line at the other end of the port, and a record of everything both sides
// saw.
class Rig
{
public:
    enum Line { Simulated, Scripted };

    explicit Rig(sim::Word word = {}, sim::Faults faults = {}, Line line = Simulated);
    explicit Rig(Line line)
        : Rig({}, {}, line)
    {}
    // A port of the test's own at the other end, such as the system's port layer on a
    // pseudo-terminal.
    explicit Rig(SerialPort &line)
        : Rig({}, {}, Scripted, &line)
    {}

    // The device at `settings` ("9600,n,8,1") with the given protocol.
    static sim::Word word(const QString &settings, bool stx = false);

    void startUp(const PortDirectory &ports);
    ops::Outcome verifica() { return ops::Verifica(session); }
    ops::Outcome configura() { return ops::Configura(session); }

    // Selects the options of `settings` and unlocks them, as a read of such a device would.
    void chooseInWindow(const QString &settings, bool stx);

    QRadioButton *option(const char *name) const;
    QStringList selectedOptions() const;
    QString panel(int number) const;
    bool enabled(const char *objectName) const;
    QList<QByteArray> sent() const { return port.log().outputs(); }
    int sentCount(const QByteArray &bytes) const { return int(sent().count(bytes)); }

    VirtualClock clock;
    sim::Device device;
    sim::SimulatedPort simulated;
    ScriptedPort scripted;
    frmNorvo window;
    RecordingPort &port;
    RecordingView view;
    ScheduledPump pump;
    ops::Session session;
    int terminations = 0;
    bool portOpenAtTermination = false;

private:
    Rig(sim::Word word, sim::Faults faults, Line line, SerialPort *outside);
};

// Every field an outcome carries, in one line: "found 9600,n,8,1 cr", "refused nak",
// "error 8005 ocupada". A field that should be empty and is not shows up in it.
QString outcomeText(const ops::Outcome &outcome);

// Ports present in the slots the test chooses, each naming a path of its own.
class FakePorts final : public PortDirectory
{
public:
    explicit FakePorts(const QList<int> &present = {1})
    {
        for (int slot : present)
            m_names.insert(slot, QStringLiteral("/dev/fake%1").arg(slot));
    }

    QString deviceName(int commPort) const override { return m_names.value(commPort); }
    bool isPresent(int commPort) const override { return m_names.contains(commPort); }

private:
    QMap<int, QString> m_names;
};

// The host's bytes of the probe, the programming command and the end command.
inline const QByteArray kProbe("U");
inline const QByteArray kCommand("\x22MleonZvlj");
inline const QByteArray kEnd("\x22"
                             "F");
inline const QByteArray kEnq("\x05");
