#pragma once

#include "cli/port_result.h"
#include "cli/port_target.h"
#include "cli/requested_config.h"
#include "cli/stopwatch.h"
#include "cli/terminal_view.h"
#include "link/event_pump.h"
#include "link/system/system_port_directory.h"
#include "ops/session.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class PortDirectory;
class SerialPort;

namespace cli {

class PortFactsSource;
class ProgressSink;
class StopSignals;
class TranscribingPort;
class TranscriptFile;

// Makes the port that will open slot `commPort` of `ports` (the caller sets the slot), for waits
// measured on `clock` and slept through `pump`. All three outlive the port.
using PortFactory = std::function<std::unique_ptr<SerialPort>(
    const PortDirectory &ports, int commPort, Clock &clock, EventPump &pump)>;
using ClockFactory = std::function<std::unique_ptr<Clock>()>;

// What the work on the ports runs on. The factories are called from the ports' threads.
struct Services
{
    const PortDirectory &comPorts; // COM1 to COM4
    PortFactory makePort;
    ClockFactory makeClock;
    const PortFactsSource &portFacts; // every serial port of the machine
    StopSignals &stop;
};

struct PortRequest
{
    QString name; // as given on the command line
    PortTarget target;
};

// What the job on every port does.
struct Work
{
    std::optional<RequestedConfig> write; // read only when not set
    QStringList tryFirst;                 // settings the searches try before the others
    TranscriptFile *transcript = nullptr; // where the bytes on the wire go, if anywhere
    bool transcriptNamesPort = false;     // several ports write to it
};

// One port made ready for the operations, with everything of its own (clock, view, the
// settings found last), so that ports can run side by side.
class PortJob
{
public:
    // Makes the port; a LinkError says why it could not be made.
    PortJob(const PortRequest &port, const Work &work, const Services &services,
            ProgressSink *progress, int row);
    ~PortJob();

    PortJob(const PortJob &) = delete;
    PortJob &operator=(const PortJob &) = delete;

    // "&Verifica": whether the device was found; `result` holds what the read learnt.
    bool read(TerminalView::Stage stage, const QStringList &tryFirst, PortResult &result);
    // Reads the device, writes `config` and reads it again to see that it holds what was written.
    void write(const RequestedConfig &config, const QStringList &tryFirst, PortResult &result);
    // The same on a device that read() has just found.
    void writeFound(const RequestedConfig &config, PortResult &result);
    // Whether a device echoes the probe at `settings`. The port is closed again after it.
    bool answersAt(const QString &settings);
    // Holds the caller for `seconds` on the port's clock.
    void pause(double seconds);

    // Hands the bytes on the wire over to the transcript file, if there is one. Call it between
    // exchanges only.
    void handOverTranscript();
    double elapsed() const { return m_stopwatch.elapsed(); }
    TerminalView &view() { return m_view; }

private:
    const PortDirectory &directoryFor(const PortRequest &port, const Services &services);

    const Work &m_work;
    std::unique_ptr<Clock> m_clock;
    Stopwatch m_stopwatch;
    std::optional<SystemPortDirectory> m_ownDirectory;
    TranscribingPort *m_transcribing = nullptr;
    NullEventPump m_pump; // before the port, which sleeps through it
    std::unique_ptr<SerialPort> m_port;
    TerminalView m_view;
    QString m_configAtual;
    ops::Session m_session;
};

// A LinkError as the port's result: in use (8005) or failed, with its number and description.
void describeLinkError(int number, const QString &description, PortResult &result);

// One port's work as `work` says: read its device, or read it, write and read it again.
PortResult runPort(const PortRequest &port, const Work &work, const Services &services,
                   ProgressSink *progress, int row);

} // namespace cli
