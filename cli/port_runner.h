#pragma once

#include "cli/port_job.h"

#include <QList>

namespace cli {

// Runs `work` on every port at once, each in its own thread, and returns the results in the
// order of `ports`.
QList<PortResult> runPorts(const QList<PortRequest> &ports, const Work &work,
                           const Services &services, ProgressSink *progress);

} // namespace cli
