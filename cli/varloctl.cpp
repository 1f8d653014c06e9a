#include "varloctl.h"

#include "command_line.h"
#include "ports_listing.h"
#include "progress_board.h"

#include <QIODevice>

namespace cli {

namespace {

QList<PortResult> runWithProgress(const Invocation &invocation, const Services &services,
                                  const Console &console)
{
    if (invocation.quiet || console.progressTerminal < 0 ||
        !ProgressBoard::fits(console.progressTerminal, invocation.ports.size()))
        return runPorts(invocation.ports, invocation.write, services, nullptr);

    QStringList labels;
    for (const PortRequest &port : invocation.ports)
        labels.append(port.name);
    ProgressBoard board(console.progressTerminal, labels);
    const QList<PortResult> results =
        runPorts(invocation.ports, invocation.write, services, &board);
    board.erase();
    return results;
}

} // namespace

int runVarloctl(const QStringList &arguments, const Services &services, const Console &console)
{
    const auto parsed = parseCommandLine(arguments);
    if (const auto *leave = std::get_if<Leave>(&parsed)) {
        (leave->status == exitstatus::kSuccess ? console.out : console.err)
            .write(leave->text.toUtf8());
        return leave->status;
    }
    const Invocation &invocation = std::get<Invocation>(parsed);

    if (invocation.command == Command::Ports) {
        console.out.write(portsListing(services.comPorts, invocation.json));
        return exitstatus::kSuccess;
    }

    const QList<PortResult> results = runWithProgress(invocation, services, console);
    for (const PortResult &result : results)
        console.out.write((invocation.json ? resultJson(result) : resultLine(result).toUtf8()) +
                          '\n');
    return exitStatus(results);
}

} // namespace cli
