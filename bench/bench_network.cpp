// The device search's cycle for one candidate setting over RFC 2217 on loopback, against
// varlo-sim's server with a device that never answers: each of the 36 cycles connects, agrees
// on the COM-PORT option, sets the line and waits for the server to confirm it, sends the probe,
// waits 0.1 s in vain, and closes, waiting for the server to let go. How close that comes to the
// floor of 36 timeouts, and how idle the two processes stay.

#include "bench/process_time.h"
#include "link/clock.h"
#include "link/event_pump.h"
#include "link/link.h"
#include "link/link_error.h"
#include "link/protocol.h"
#include "link/system/system_port_directory.h"
#include "link/system/system_serial_port.h"
#include "link/waits.h"
#include "ops/search.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr double kWallGoal = 1.03;
constexpr double kCpuGoal = 0.05;
constexpr int kStartMs = 10000;

void report(const char *what, double ratio, double goal)
{
    std::printf("%s: %.4f (goal <= %.2f)%s\n", what, ratio, goal, ratio <= goal ? "" : "  MISSED");
}

} // namespace

int main()
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(VARLO_SIM_PATH),
                 {"--listen", "rfc2217://127.0.0.1:0", "--fault", "silent"});
    while (!server.canReadLine())
        if (!server.waitForReadyRead(kStartMs)) {
            std::fprintf(stderr, "varlo-sim did not start\n");
            return 1;
        }
    const QString address = QString::fromLocal8Bit(server.readLine().trimmed());

    int status = 0;
    double wall = 0;
    double cpu = 0;
    const QStringList candidates = ops::candidateSettings();
    try {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VARLO_COM1"), address);
        const SystemPortDirectory directory(environment);
        NullEventPump pump;
        const std::unique_ptr<SerialPort> port = makeSystemSerialPort(directory, pump);
        SystemClock clock;
        const Link link{*port, clock, pump};

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        for (const QString &settings : candidates) {
            port->setSettings(settings);
            port->setPortOpen(true);
            port->setOutput(wire::probe());
            const Reply reply = RecebeResposta(link, wire::kAnswerLimit);
            port->setPortOpen(false);
            if (reply.status != kStatusTimeout) {
                std::fprintf(stderr, "%s: the line answered; no measurement\n",
                             qPrintable(settings));
                status = 1;
                break;
            }
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpu = cpuSeconds() - cpuStart;
    } catch (const LinkError &error) {
        std::fprintf(stderr, "Erro %d: %s\n", error.number(), error.what());
        status = 1;
    }

    server.terminate();
    server.waitForFinished(kStartMs);
    if (status != 0)
        return status;
    const double serverCpu = cpuSeconds(RUSAGE_CHILDREN);
    const double floor = double(candidates.size()) * wire::kAnswerLimit;
    std::printf("%lld no-answer cycles over RFC 2217 at %s: wall %.3f s, cpu %.3f s, "
                "server cpu %.3f s (its whole run)\n",
                qlonglong(candidates.size()), qPrintable(address), wall, cpu, serverCpu);
    std::printf("above the floor per cycle: %.1f ms\n",
                (wall - floor) * 1000 / double(candidates.size()));
    report(qPrintable(QStringLiteral("wall / floor (%1 s)").arg(floor, 0, 'f', 1)), wall / floor,
           kWallGoal);
    report("cpu / wall", cpu / wall, kCpuGoal);
    report("server cpu / wall", serverCpu / wall, kCpuGoal);
    return 0;
}
