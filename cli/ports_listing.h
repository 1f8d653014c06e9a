#pragma once

#include <QByteArray>

class PortDirectory;

namespace cli {

// varloctl ports: a line (or JSON object) for each of COM1 to COM4 with the device it names
// ("-" for none) and whether that device is present.
QByteArray portsListing(const PortDirectory &comPorts, bool json);

} // namespace cli
