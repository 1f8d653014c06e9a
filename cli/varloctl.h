#pragma once

#include "cli/port_job.h"

#include <QStringList>

class QIODevice;

namespace cli {

// Where varloctl writes.
struct Console
{
    QIODevice &out;            // results and help
    QIODevice &err;            // usage errors
    int progressTerminal = -1; // a terminal to show progress on, or -1 for none
};

// The whole program but for the process: parses `arguments` (without the program name), does
// what they ask and returns the exit status.
int runVarloctl(const QStringList &arguments, const Services &services, const Console &console);

} // namespace cli
