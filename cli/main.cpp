#include "clock.h"
#include "stop_signals.h"
#include "system_port_directory.h"
#include "system_port_facts.h"
#include "system_serial_port.h"
#include "varloctl.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);

    const SystemPortDirectory comPorts;
    const cli::SystemPortFacts portFacts;
    cli::ProcessStopSignals stop;
    const cli::Services services{
        comPorts,
        [](const PortDirectory &ports, int, Clock &) { return makeSystemSerialPort(ports); },
        [] { return std::make_unique<SystemClock>(); }, portFacts, stop};
    const cli::Console console{out, err, isatty(STDERR_FILENO) ? STDERR_FILENO : -1};
    return cli::runVarloctl(QCoreApplication::arguments().mid(1), services, console);
}
