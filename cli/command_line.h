#pragma once

#include "port_runner.h"
#include "requested_config.h"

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
    std::optional<RequestedConfig> write; // set for Command::Write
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

// `arguments` without the program name.
std::variant<Invocation, Leave> parseCommandLine(const QStringList &arguments);

} // namespace cli
