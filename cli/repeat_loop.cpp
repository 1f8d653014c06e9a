#include "cli/repeat_loop.h"

#include "cli/stop_signals.h"
#include "link/link_error.h"

#include <utility>

namespace cli {

namespace {

using Stage = TerminalView::Stage;

// An adapter unplugged with its device: the port comes back when it is plugged in again.
bool portAbsent(const PortResult &result)
{
    return result.errorNumber == LinkError::kNoSuchDevice ||
           result.errorNumber == LinkError::kDeviceDisconnected;
}

// A device node just created belongs to root until udev has given it its group.
bool portComingBack(const PortResult &result, bool wasAbsent)
{
    return wasAbsent && result.errorNumber == LinkError::kPermissionDenied;
}

} // namespace

RepeatLoop::RepeatLoop(const PortRequest &port, const Work &work, const Services &services,
                       ProgressSink *progress, Report report)
    : m_port(port)
    , m_work(work)
    , m_services(services)
    , m_progress(progress)
    , m_report(std::move(report))
{}

RepeatLoop::Summary RepeatLoop::run()
{
    Summary summary;
    std::optional<PortJob> job;
    try {
        job.emplace(m_port, m_work, m_services, m_progress, 0);
    } catch (const LinkError &error) {
        PortResult failure;
        failure.port = m_port.name;
        describeLinkError(error.number(), error.description(), failure);
        summary.portFailure = failure;
        return summary;
    }

    for (int number = 1; !stopRequested();) {
        PortResult result;
        result.port = m_port.name;
        const double start = job->elapsed();
        switch (waitForDevice(*job, number, result)) {
        case Met::Nobody:
            continue;
        case Met::PortAbsent:
            show(*job, number, QStringLiteral("waiting for the port to come back"));
            job->pause(kAbsentPortPoll);
            continue;
        case Met::PortFailed:
            summary.portFailure = result;
            return summary;
        case Met::Device:
            break;
        }
        // A device found after the signal is left as it is.
        if (stopRequested())
            break;
        job->view().setLabel(QStringLiteral("device %1").arg(number));
        job->writeFound(*m_work.write, result);
        result.elapsed = job->elapsed() - start;
        m_report(number, result);
        ++(result.outcome == Outcome::Succeeded ? summary.configured : summary.failed);
        m_previousSettings = result.settingsBefore;
        // Where the device answers now: what it read back, else what it was found at.
        waitUntilTakenAway(*job, number, result.found ? result.settings : result.settingsBefore);
        ++number;
    }
    return summary;
}

RepeatLoop::Met RepeatLoop::waitForDevice(PortJob &job, int number, PortResult &result)
{
    job.view().setLabel(QStringLiteral("waiting for device %1").arg(number));
    QStringList tryFirst = m_work.tryFirst;
    // The devices of one box are often all at the same settings.
    if (!m_previousSettings.isEmpty() && !tryFirst.contains(m_previousSettings))
        tryFirst.prepend(m_previousSettings);
    const bool wasAbsent = std::exchange(m_portWasAbsent, false);
    if (job.read(Stage::Read, tryFirst, result))
        return Met::Device;
    if (result.outcome == Outcome::NotFound)
        return Met::Nobody;
    if (!portAbsent(result) && !portComingBack(result, wasAbsent))
        return Met::PortFailed;
    m_portWasAbsent = true;
    return Met::PortAbsent;
}

void RepeatLoop::waitUntilTakenAway(PortJob &job, int number, const QString &settings)
{
    show(job, number, QStringLiteral("done, waiting until it is taken away"));
    for (int misses = 0; misses < kMissesForRemoval && !stopRequested();) {
        try {
            misses = job.answersAt(settings) ? 0 : misses + 1;
        } catch (const LinkError &) {
            // The port went away with the device, or cannot be opened: either way it is not
            // answering; the search for the next one tells what the port does.
            m_portWasAbsent = true;
            return;
        }
        if (misses < kMissesForRemoval)
            job.pause(kRemovalPoll);
    }
}

void RepeatLoop::show(PortJob &job, int number, const QString &text)
{
    job.view().showProgress(QStringLiteral("device %1: %2").arg(number).arg(text));
}

bool RepeatLoop::stopRequested() const
{
    return m_services.stop.requested();
}

} // namespace cli
