/*
 * Parses the command line, opens the transcript file if one is asked for, builds one Device and
 * serves it over RFC 2217 or on a pseudo-terminal, both through serve(). The event loop ends when
 * SignalWatch requests a stop or the transport emits hungUp.
 */
#include "sim/device.h"
#include "sim/options.h"
#include "sim/pty_link.h"
#include "sim/rfc2217_server.h"
#include "sim/signal_watch.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <optional>

namespace {

// Starts the transport; prints where the host finds the device (the first line, for whoever
// started us), and runs until a stop signal or the device's hang-up.
template <typename Transport, typename Start>
int serve(Transport &transport, const Options &options, QFile &transcript, Start start)
{
    // Set before start(), so the first exchange is already logged and transcribed.
    transport.setVerbose(options.verbose);
    if (transcript.isOpen())
        transport.setTranscript(&transcript);
    // start() gives the address to print or nullopt, and then errorString() says why.
    const std::optional<QString> where = start();
    if (!where) {
        std::fprintf(stderr, "varlo-sim: %s\n", qPrintable(transport.errorString()));
        return 1;
    }
    QObject::connect(&transport, &Transport::hungUp, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    // Flushed at once: on a pipe stdout is block-buffered, and a parent waiting for this line
    // would stall.
    std::printf("%s\n", qPrintable(*where));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varlo-sim"));

    const auto parsed = parseOptions(QCoreApplication::arguments());
    if (const auto *leave = std::get_if<Leave>(&parsed)) {
        // Help goes to stdout with status 0, errors to stderr with status 2.
        std::fputs(qPrintable(leave->text), leave->status == 0 ? stdout : stderr);
        return leave->status;
    }
    const Options &options = std::get<Options>(parsed);

    // Made even without a path; it stays closed then, and serve() sets no transcript.
    QFile transcript(options.transcriptPath);
    if (!options.transcriptPath.isEmpty() &&
        !transcript.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "varlo-sim: cannot write %s: %s\n", qPrintable(options.transcriptPath),
                     qPrintable(transcript.errorString()));
        return 1;
    }

    // The third argument is a fresh random number from the global generator on each run.
    sim::Device device(options.word, options.faults, QRandomGenerator::global()->generate());
    SignalWatch stopSignals;
    QObject::connect(&stopSignals, &SignalWatch::stopRequested, &app, &QCoreApplication::quit);

    if (options.listen) {
        // The server lives only in this branch, until exec() returns.
        sim::Rfc2217Server server(device);
        return serve(server, options, transcript, [&]() -> std::optional<QString> {
            if (!server.listen(*options.listen))
                return std::nullopt;
            return server.address();
        });
    }
    sim::PtyLink link(device);
    return serve(link, options, transcript, [&]() -> std::optional<QString> {
        if (!link.open(options.linkPath))
            return std::nullopt;
        return link.slavePath();
    });
}
