#pragma once

#include "cli/port_job.h"

#include <functional>
#include <optional>

namespace cli {

class ProgressSink;

// write --repeat: one device after another on one port, until SIGINT or SIGTERM.
class RepeatLoop
{
public:
    // Called for every device met, with its running number from 1.
    using Report = std::function<void(int number, const PortResult &result)>;

    struct Summary
    {
        int configured = 0;
        int failed = 0;
        // A failure of the port itself (held by another program, any error but its absence) ends
        // the loop; it is reported here.
        std::optional<PortResult> portFailure;
    };

    // Seconds between two looks at a port that is not there, and between two probes of a device
    // that is still there after its write.
    static constexpr double kAbsentPortPoll = 0.5;
    static constexpr double kRemovalPoll = 0.25;
    // Probes in a row without an echo that mean the device was taken away.
    static constexpr int kMissesForRemoval = 2;

    // `work.write` must be set.
    RepeatLoop(const PortRequest &port, const Work &work, const Services &services,
               ProgressSink *progress, Report report);

    Summary run();

private:
    enum class Met { Device, Nobody, PortAbsent, PortFailed };

    Met waitForDevice(PortJob &job, int number, PortResult &result);
    void waitUntilTakenAway(PortJob &job, int number, const QString &settings);
    void show(PortJob &job, int number, const QString &text);
    bool stopRequested() const;

    const PortRequest &m_port;
    const Work &m_work;
    const Services &m_services;
    ProgressSink *m_progress;
    Report m_report;
    QString m_previousSettings;   // the last device's settings as it was found
    bool m_portWasAbsent = false; // the last look at the port did not find it
};

} // namespace cli
