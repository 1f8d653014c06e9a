#pragma once

#include "sim/faults.h"
#include "sim/rfc2217_server.h"
#include "sim/word.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// What varlo-sim's command line asks for: a pseudo-terminal at linkPath, or a server at listen.
struct Options
{
    QString linkPath;
    std::optional<sim::ListenAddress> listen;
    sim::Word word;
    sim::Faults faults;
    QString transcriptPath;
    bool verbose = false;
};

// The command line ends the program before it starts: status 0 with the help text for stdout,
// status 2 with a message for stderr.
struct Leave
{
    int status = 0;
    QString text;
};

std::variant<Options, Leave> parseOptions(const QStringList &arguments);
