/*
 * Runs one invocation of the tool, from its arguments to an exit status. The ports command only
 * prints the listing. Otherwise the ports are taken as named or from --all, and a transcript file
 * is opened when one is asked for. Then either the first port runs in the repeat loop, or all
 * ports run once and their results are printed in the listing's order. A progress board on the
 * terminal is erased before output is written, so lines do not run into it, and the status
 * returned is the larger of the work's and the transcript's.
 */
#include "cli/varloctl.h"

#include "cli/command_line.h"
#include "cli/port_identity.h"
#include "cli/port_runner.h"
#include "cli/ports_listing.h"
#include "cli/progress_board.h"
#include "cli/repeat_loop.h"
#include "cli/stop_signals.h"
#include "cli/transcript.h"
#include "link/link_error.h"

#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace cli {

namespace {

// Whether to show a progress row for each of `rows` ports: on the console's terminal, if it has
// one, unless the user asked for quiet, and when the rows fit.
bool showsProgress(const Invocation &invocation, const Console &console, qsizetype rows)
{
    // The terminal is asked about its size only when the cheaper conditions already hold.
    return !invocation.quiet && console.progressTerminal >= 0 &&
           ProgressBoard::fits(console.progressTerminal, rows);
}

QByteArray resultOutput(const PortResult &result, bool json)
{
    return (json ? resultJson(result) : resultLine(result).toUtf8()) + '\n';
}

// Each device on its line as it is done, a summary at the end.
int runRepeat(const PortRequest &port, const Work &work, const Invocation &invocation,
              const Services &services, const Console &console)
{
    // Signals are watched before the loop starts, so SIGINT or SIGTERM ends the loop with its
    // summary instead of ending the process.
    services.stop.watch();
    std::optional<ProgressBoard> board;
    if (showsProgress(invocation, console, 1))
        board.emplace(console.progressTerminal, QStringList{port.name});
    const auto report = [&](int number, const PortResult &result) {
        // Above the progress row, which would otherwise be drawn over it.
        if (board)
            board->erase();
        if (invocation.json) {
            // The result's JSON is parsed back so that 'device' can be added as one more key on
            // the same line.
            QJsonObject object = QJsonDocument::fromJson(resultJson(result)).object();
            object.insert(QStringLiteral("device"), number);
            console.out.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
        } else {
            // In the text form, the running number and a tab come before the result line.
            console.out.write(QByteArray::number(number) + '\t' + resultLine(result).toUtf8() +
                              '\n');
        }
        if (board)
            board->redraw();
    };
    const RepeatLoop::Summary summary =
        RepeatLoop(port, work, services, board ? &*board : nullptr, report).run();
    // The board is erased so that the summary is written where the row was.
    if (board)
        board->erase();

    if (summary.portFailure)
        console.out.write(resultOutput(*summary.portFailure, invocation.json));
    if (invocation.json)
        console.out.write(
            QJsonDocument(QJsonObject{{QStringLiteral("configured"), summary.configured},
                                      {QStringLiteral("failed"), summary.failed}})
                .toJson(QJsonDocument::Compact) +
            '\n');
    else
        console.out.write(QStringLiteral("configured %1, failed %2\n")
                              .arg(summary.configured)
                              .arg(summary.failed)
                              .toUtf8());
    // Any failed device gives kNotDone. A port failure raises this to that failure's own status
    // when that status is larger. Five configured, none failed and no port failure gives kSuccess.
    const int status = summary.failed > 0 ? exitstatus::kNotDone : exitstatus::kSuccess;
    return summary.portFailure ? std::max(status, exitStatus(summary.portFailure->outcome))
                               : status;
}

} // namespace

int runVarloctl(const QStringList &arguments, const Services &services, const Console &console)
{
    // A success text goes to console.out; any other text goes to console.err.
    const auto leave = [&console](const Leave &how) {
        (how.status == exitstatus::kSuccess ? console.out : console.err).write(how.text.toUtf8());
        return how.status;
    };
    const auto parsed = parseCommandLine(arguments);
    if (const auto *refused = std::get_if<Leave>(&parsed))
        return leave(*refused);
    const Invocation &invocation = std::get<Invocation>(parsed);

    if (invocation.command == Command::Ports) {
        console.out.write(
            portsListing(listPorts(services.comPorts, services.portFacts), invocation.json));
        return exitstatus::kSuccess;
    }

    // Only what the operator named: two slots of --all that name one device are no misuse.
    if (const std::optional<QString> twice = samePortTwice(invocation.ports, services.comPorts))
        return leave(usageError(*twice));

    QList<PortRequest> ports = invocation.ports;
    QList<PortResult> held;
    QStringList order; // of the results, when it is not that of `ports`
    // Ports that another program holds are not run: each one becomes a result straight away,
    // described as kPortInUse.
    if (invocation.allPorts) {
        const AllPorts all = allPorts(listPorts(services.comPorts, services.portFacts));
        ports = all.work;
        order = all.order;
        for (const PortRequest &port : all.held) {
            PortResult result;
            result.port = port.name;
            describeLinkError(LinkError::kPortInUse, QString(), result);
            held.append(result);
        }
        // Only a system with no ports at all ends here; if every port is held, their results are
        // still printed.
        if (ports.isEmpty() && held.isEmpty()) {
            console.err.write("varloctl: no serial port is present\n");
            return exitstatus::kNotDone;
        }
    }
    // The file is declared outside the if, so it outlives the TranscriptFile that refers to it and
    // its errorString() is still there for the final check.
    QFile transcriptFile(invocation.transcriptPath);
    std::optional<TranscriptFile> transcript;
    if (!invocation.transcriptPath.isEmpty()) {
        // Unbuffered: what a job hands over between its exchanges is on disk at once.
        if (!transcriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate |
                                 QIODevice::Unbuffered))
            return leave(
                usageError(QStringLiteral("--transcript '%1': %2")
                               .arg(invocation.transcriptPath, transcriptFile.errorString())));
        transcript.emplace(transcriptFile);
    }
    const Work work{invocation.write, invocation.tryFirst, transcript ? &*transcript : nullptr,
                    invocation.allPorts || ports.size() > 1};

    int status = exitstatus::kSuccess;
    if (invocation.repeat) {
        // Only the first port is run in the repeat loop.
        status = runRepeat(ports.first(), work, invocation, services, console);
    } else {
        std::optional<ProgressBoard> board;
        if (showsProgress(invocation, console, ports.size())) {
            QStringList labels;
            for (const PortRequest &port : ports)
                labels.append(port.name);
            board.emplace(console.progressTerminal, labels);
        }
        QList<PortResult> results =
            runPorts(ports, work, services, board ? &*board : nullptr) + held;
        if (board)
            board->erase();
        // The sort is stable and keyed on each port's position in `order`. Without --all, `order`
        // is empty, every key is -1, and the results keep runPorts' order.
        std::stable_sort(results.begin(), results.end(),
                         [&order](const PortResult &a, const PortResult &b) {
                             return order.indexOf(a.port) < order.indexOf(b.port);
                         });
        for (const PortResult &result : results)
            console.out.write(resultOutput(result, invocation.json));
        status = exitStatus(results);
    }
    // This is checked after the work has returned, so it covers every line that was handed over.
    if (transcript && !transcript->whole()) {
        console.err.write(QStringLiteral("varloctl: --transcript '%1': %2\n")
                              .arg(invocation.transcriptPath, transcriptFile.errorString())
                              .toUtf8());
        // The larger status wins, so a worse outcome from the work is kept.
        status = std::max(status, exitstatus::kError);
    }
    return status;
}

} // namespace cli
