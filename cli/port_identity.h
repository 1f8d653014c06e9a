#pragma once

#include "cli/port_job.h"

#include <QList>
#include <optional>

class PortDirectory;

namespace cli {

// The device path with every symbolic link, "." and "//" resolved (as far as it exists), or the
// network address in lower case; empty for empty.
QString canonicalDevice(const QString &device);

// What a port is, whatever it was called: its canonical device (a slot stands for the device it
// names, or for itself when it names none).
QString portIdentity(const PortTarget &target, const PortDirectory &comPorts);

// Why two of `ports` are one port under two names, or nothing when each is a port of its own.
// Two threads on one device would each find it held by the other.
std::optional<QString> samePortTwice(const QList<PortRequest> &ports,
                                     const PortDirectory &comPorts);

} // namespace cli
