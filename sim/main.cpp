#include "device.h"
#include "options.h"
#include "pty_link.h"
#include "signal_watch.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varlo-sim"));

    const auto parsed = parseOptions(QCoreApplication::arguments());
    if (const auto *leave = std::get_if<Leave>(&parsed)) {
        std::fputs(qPrintable(leave->text), leave->status == 0 ? stdout : stderr);
        return leave->status;
    }
    const Options &options = std::get<Options>(parsed);

    QFile transcript(options.transcriptPath);
    if (!options.transcriptPath.isEmpty() &&
        !transcript.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "varlo-sim: cannot write %s: %s\n", qPrintable(options.transcriptPath),
                     qPrintable(transcript.errorString()));
        return 1;
    }

    sim::Device device(options.word, options.faults, QRandomGenerator::global()->generate());
    sim::PtyLink link(device);
    link.setVerbose(options.verbose);
    if (transcript.isOpen())
        link.setTranscript(&transcript);
    SignalWatch stopSignals;
    if (!link.open(options.linkPath)) {
        std::fprintf(stderr, "varlo-sim: %s\n", qPrintable(link.errorString()));
        return 1;
    }
    QObject::connect(&stopSignals, &SignalWatch::stopRequested, &app, &QCoreApplication::quit);
    QObject::connect(&link, &sim::PtyLink::hungUp, &app, &QCoreApplication::quit);

    std::printf("%s\n", qPrintable(link.slavePath()));
    std::fflush(stdout);
    return app.exec();
}
