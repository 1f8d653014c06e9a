#pragma once

#include "cli/port_facts.h"
#include "cli/port_job.h"

#include <QByteArray>
#include <QList>

class PortDirectory;

namespace cli {

// One row of varloctl ports.
struct ListedPort
{
    QString name;    // COM1 to COM4, or the device path of a port outside the slots
    PortFacts facts; // facts.device is empty for a slot that names nothing
    bool present = false;
    bool network = false; // rfc2217://HOST:PORT: present when its host resolves, nothing else known
    bool console = false; // the system console: listed, never opened
    PortAccess access = PortAccess::Unknown;
};

// COM1 to COM4 as `comPorts` names them, then every other serial port `facts` knows of, each
// with what the system says of it.
QList<ListedPort> listPorts(const PortDirectory &comPorts, const PortFactsSource &facts);

// Tab-separated lines, or one JSON object per line.
QByteArray portsListing(const QList<ListedPort> &ports, bool json);

// What --all works on: every present port of `ports` but the console. A port another program
// holds is in `held`: reported, not touched.
struct AllPorts
{
    QList<PortRequest> work;
    QList<PortRequest> held;
    QStringList order; // the names of both, in the order of the listing
};
AllPorts allPorts(const QList<ListedPort> &ports);

} // namespace cli
