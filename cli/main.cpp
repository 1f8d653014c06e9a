/*
 * Builds the services varloctl works through from the machine's own pieces (its port directory,
 * port facts, stop signals, a system serial port factory and a clock factory) and hands them, with
 * the console, to runVarloctl, whose return is the exit status. Output and error are written
 * through their descriptors, unbuffered.
 */
#include "cli/stop_signals.h"
#include "cli/system_port_facts.h"
#include "cli/varloctl.h"
#include "link/clock.h"
#include "link/system/system_port_directory.h"
#include "link/system/system_serial_port.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    // By descriptor: a FILE would hold the lines of write --repeat back until the end when the
    // output is a pipe.
    out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);

    const SystemPortDirectory comPorts;
    const cli::SystemPortFacts portFacts;
    cli::ProcessStopSignals stop;
    const cli::Services services{comPorts,
                                 [](const PortDirectory &ports, int, Clock &, EventPump &pump) {
                                     // The slot and clock go unused here: PortJob sets the slot on
                                     // the port it gets back.
                                     return makeSystemSerialPort(ports, pump);
                                 },
                                 [] { return std::make_unique<SystemClock>(); }, portFacts, stop};
    // A descriptor only when stderr is a terminal, -1 when it is not.
    const cli::Console console{out, err, isatty(STDERR_FILENO) ? STDERR_FILENO : -1};
    // mid(1) drops the program's own name.
    return cli::runVarloctl(QCoreApplication::arguments().mid(1), services, console);
}
