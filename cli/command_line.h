#pragma once

#include "cli/port_runner.h"
#include "cli/requested_config.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace cli {

enum class Command { Ports, Read, Write };

// What the command line asks for.
struct Invocation
{
    Command command = Command::Read;
    QList<PortRequest> ports;
    bool allPorts = false;                // --all: the ports are found when the work starts
    std::optional<RequestedConfig> write; // set for Command::Write
    QStringList tryFirst;                 // settings the search tries before the others
    QString transcriptPath;               // empty for none
    bool repeat = false;                  // write one device after another on the one port
    bool json = false;
    bool quiet = false;
};

// The command line ends the program before any port is touched: status 0 with the help text for
// standard output, or status 2 with a message for standard error.
struct Leave
{
    int status = 0;
    QString text;
};

// A usage error: status 2 and `message` with the hint to --help.
Leave usageError(const QString &message);

// `arguments` without the program name.
std::variant<Invocation, Leave> parseCommandLine(const QStringList &arguments);

} // namespace cli
