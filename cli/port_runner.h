#pragma once

#include "port_job.h"

#include <QList>

namespace cli {

struct PortRequest
{
    QString name; // as given on the command line
    PortTarget target;
};

// Runs the work on every port at once, each in its own thread, and returns the results in the
// order of `ports`.
QList<PortResult> runPorts(const QList<PortRequest> &ports,
                           const std::optional<RequestedConfig> &write, const Services &services,
                           ProgressSink *progress);

} // namespace cli
