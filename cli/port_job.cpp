/*
 * Runs the work on one port. A PortJob owns a clock, stopwatch, event pump, the serial port
 * (wrapped in a TranscribingPort when a transcript is asked for), a view and a session, built in
 * member order. read runs Verifica and fills a PortResult; write reads, then writeFound selects
 * the options, runs Configura and reads again to compare. The transcript lines are handed over
 * after each exchange; runPort builds the job, turns exceptions into results and shows the final
 * line on the progress sink.
 */
#include "cli/port_job.h"

#include "cli/progress_sink.h"
#include "cli/transcript.h"
#include "link/clock.h"
#include "link/link_error.h"
#include "link/serial_port.h"
#include "link/waits.h"
#include "ops/operations.h"
#include "ops/port_release.h"
#include "ops/search.h"
#include "ops/status_texts.h"

namespace cli {

namespace {

using Stage = TerminalView::Stage;

QString errorText(int number, const QString &description)
{
    // The number is zero-padded to four digits: 42 with "timeout" gives "Erro: 0042 - timeout".
    return QStringLiteral("Erro: %1 - %2")
        .arg(QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')), description);
}

// A directory in which slot COM1 names `device` and no other slot names anything.
SystemPortDirectory directoryNaming(const QString &device)
{
    // A default QProcessEnvironment is empty, so no slot variable of the process reaches this
    // directory; it pairs with the commPort 1 parsePortTarget gives a device path.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VARLO_COM1"), device);
    return SystemPortDirectory(environment);
}

QString failureDetail(const ops::Outcome &outcome)
{
    return outcome.failure ? ops::failureText(*outcome.failure) : QString();
}

} // namespace

void describeLinkError(int number, const QString &description, PortResult &result)
{
    const bool inUse = number == LinkError::kPortInUse;
    result.outcome = inUse ? Outcome::PortInUse : Outcome::Failed;
    // An in-use port carries no error number, so resultJson leaves out "error" for it.
    result.errorNumber = inUse ? 0 : number;
    result.status = inUse ? ops::texts::portInUseMessage : errorText(number, description);
}

PortJob::PortJob(const PortRequest &port, const Work &work, const Services &services,
                 ProgressSink *progress, int row)
    : m_work(work)
    , m_clock(services.makeClock())
    , m_stopwatch(*m_clock)
    , m_port([&] {
        // m_ownDirectory, m_pump and m_transcribing are declared before m_port, so they exist when
        // this runs, and the directory outlives the port that refers to it.
        std::unique_ptr<SerialPort> made =
            services.makePort(directoryFor(port, services), port.target.commPort, *m_clock, m_pump);
        if (!work.transcript)
            return made;
        // Lines name the port only when several ports share the transcript.
        auto transcribing = std::make_unique<TranscribingPort>(
            std::move(made), m_stopwatch, work.transcriptNamesPort ? port.name : QString());
        m_transcribing = transcribing.get();
        return std::unique_ptr<SerialPort>(std::move(transcribing));
    }())
    , m_view(progress, row)
    , m_session{Link{*m_port, *m_clock, m_pump}, m_view, m_configAtual}
{
    // The factory does not set the slot, so it is set here before any operation runs.
    m_port->setCommPort(port.target.commPort);
}

PortJob::~PortJob()
{
    // The transcript is handed over after the release, so anything the release exchanged is in it
    // too.
    ops::releasePortQuietly(*m_port);
    handOverTranscript();
}

const PortDirectory &PortJob::directoryFor(const PortRequest &port, const Services &services)
{
    if (port.target.isSlot())
        return services.comPorts;
    // emplace keeps the directory in the job for the port's whole life; a slot uses the shared one
    // instead.
    return m_ownDirectory.emplace(directoryNaming(port.target.deviceName));
}

void PortJob::handOverTranscript()
{
    // takeLines empties the wrapper, so each exchange's lines are appended once.
    if (m_transcribing)
        m_work.transcript->append(m_transcribing->takeLines());
}

bool PortJob::read(Stage stage, const QStringList &tryFirst, PortResult &result)
{
    m_view.beginStage(stage);
    const ops::Outcome outcome = ops::Verifica(m_session, tryFirst);
    handOverTranscript();
    // Set before the error check, so an error leaves found false.
    result.found = outcome.kind == ops::Outcome::Kind::Found;
    if (outcome.kind == ops::Outcome::Kind::Error) {
        describeLinkError(outcome.errorNumber, outcome.errorDescription, result);
        return false;
    }
    if (!result.found) {
        result.outcome = Outcome::NotFound;
        result.status = ops::texts::notConnected;
        // The last failed exchange, when the operation reports one.
        result.detail = failureDetail(outcome);
        return false;
    }
    result.outcome = Outcome::Succeeded;
    result.status = ops::texts::found;
    result.settings = outcome.settings;
    result.protocol = outcome.protocol;
    return true;
}

// "&Verifica" to learn the device's settings, "&Configura" with `config` selected, then
// "&Verifica" again to see that the device holds what was written.
void PortJob::write(const RequestedConfig &config, const QStringList &tryFirst, PortResult &result)
{
    // The write goes on only when the read found the device; otherwise `result` already holds why
    // not.
    if (read(Stage::Read, tryFirst, result))
        writeFound(config, result);
}

void PortJob::writeFound(const RequestedConfig &config, PortResult &result)
{
    // Kept before the confirming read overwrites result.settings.
    result.settingsBefore = result.settings;
    result.written = false;
    // Every option of `config` is selected on the view before Configura runs.
    for (ops::Option option : config.options())
        m_view.selectOption(option);
    m_view.beginStage(Stage::Write);
    const ops::Outcome outcome = ops::Configura(m_session);
    handOverTranscript();
    if (outcome.kind == ops::Outcome::Kind::Error) {
        describeLinkError(outcome.errorNumber, outcome.errorDescription, result);
        return;
    }
    if (outcome.kind != ops::Outcome::Kind::Written) {
        result.outcome = Outcome::Refused;
        result.status = outcome.kind == ops::Outcome::Kind::NothingSelected
                            ? ops::texts::nothingSelected
                            : ops::texts::writeFailed;
        result.detail = failureDetail(outcome);
        return;
    }
    result.written = true;

    // The device should now be at what was just written: that is tried first.
    if (!read(Stage::Confirm, QStringList{config.settingsText()} + m_work.tryFirst, result)) {
        // A not-found confirm is prefixed with "configured"; an error keeps its own status.
        if (result.outcome == Outcome::NotFound)
            result.status = QStringLiteral("%1, but the read that follows: %2")
                                .arg(ops::texts::configured, result.status);
        return;
    }
    // Read back but different: Refused, though written stays true.
    if (result.settings != config.settingsText() || result.protocol != config.protocol()) {
        result.outcome = Outcome::Refused;
        result.status =
            QStringLiteral("%1, but the device reads back %2 %3")
                .arg(ops::texts::configured, result.settings, protocolName(result.protocol));
        return;
    }
    result.status = ops::texts::configured;
}

bool PortJob::answersAt(const QString &settings)
{
    const bool echoed = ops::deviceAnswersAt(m_session.link, settings);
    // The probe's bytes go to the transcript before the next exchange.
    handOverTranscript();
    return echoed;
}

void PortJob::pause(double seconds)
{
    Espera(*m_clock, seconds);
}

PortResult runPort(const PortRequest &port, const Work &work, const Services &services,
                   ProgressSink *progress, int row)
{
    PortResult result;
    result.port = port.name;
    // An optional so that a constructor that throws leaves no job, and elapsed is read only from a
    // job that was made.
    std::optional<PortJob> job;
    try {
        job.emplace(port, work, services, progress, row);
        if (work.write)
            job->write(*work.write, work.tryFirst, result);
        else
            job->read(Stage::Read, work.tryFirst, result);
    } catch (const LinkError &error) {
        // Only making the port can fail out here: the operations handle their own failures.
        describeLinkError(error.number(), error.description(), result);
    } catch (const std::exception &error) {
        // Any other exception fails the port with its message and no error number.
        result.outcome = Outcome::Failed;
        result.status = QString::fromLocal8Bit(error.what());
    }
    // Also for a job that failed on the way; one whose port could not be made took no time.
    if (job)
        result.elapsed = job->elapsed();
    if (progress)
        progress->show(row, resultFields(result).join(QStringLiteral("  ")));
    return result;
}

} // namespace cli
