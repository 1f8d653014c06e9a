// The read ("&Verifica") as the configurator runs it, real windows included, against varlo-sim on
// a pseudo-terminal: how close it comes to the time the waits themselves take, how idle the
// process stays while it waits, and how much memory it needs.
//
// On a pseudo-terminal a device at 38400,n,8,2 answers at 38400,e,7,2, the 34th candidate: the
// line keeps no data bits or parity. Its floor: 33 limits of 0.1 s, the settling of the probe's
// echo (0.06 s), the 0.7 s pause and the settling of the answer (0.06 s).

#include "bench/process_time.h"
#include "link/clock.h"
#include "link/event_pump.h"
#include "link/system/system_port_directory.h"
#include "link/system/system_serial_port.h"
#include "ops/operations.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr double kWallGoal = 1.03;
constexpr double kCpuGoal = 0.05;
constexpr double kMemoryGoalMb = 60;

struct Scenario
{
    const char *name;
    QStringList simArguments;
    double floorSeconds;
    const char *expectedSettings;
};

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

bool run(const Scenario &scenario, const QString &link)
{
    QProcess sim;
    sim.start(QStringLiteral(VARLO_SIM_PATH),
              QStringList{QStringLiteral("--link"), link} + scenario.simArguments);
    while (!sim.canReadLine())
        if (!sim.waitForReadyRead(10000)) {
            std::fprintf(stderr, "varlo-sim did not start\n");
            return false;
        }

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VARLO_COM1"), link);
    const SystemPortDirectory ports(environment);
    SystemClock clock;
    QtEventPump pump;
    frmNorvo window(makeSystemSerialPort(ports, pump));
    ops::Session session{{window.serialPort(), clock, pump}, window, window.ConfigAtual()};

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    ops::Verifica(session);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;

    sim.terminate();
    sim.waitForFinished();
    const bool found = window.ConfigAtual() == QLatin1String(scenario.expectedSettings);
    std::printf("%-34s wall %.3f s  floor %.2f s  wall/floor %.3f (goal %.2f)  cpu/wall %.3f "
                "(goal %.2f)%s\n",
                scenario.name, wall, scenario.floorSeconds, wall / scenario.floorSeconds, kWallGoal,
                cpu / wall, kCpuGoal, found ? "" : "  UNEXPECTED RESULT");
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString link =
        QStringLiteral("/tmp/varlo-bench-%1").arg(QCoreApplication::applicationPid());

    const Scenario scenarios[] = {
        {"no device (36 candidates)",
         {QStringLiteral("--fault"), QStringLiteral("silent")},
         3.60,
         "38400,n,8,2"},
        {"38400,n,8,2 (34th candidate on a pty)",
         {QStringLiteral("--config"), QStringLiteral("38400,n,8,2")},
         4.12,
         "38400,n,8,2"},
    };
    bool ok = true;
    for (const Scenario &scenario : scenarios)
        ok = run(scenario, link) && ok;
    std::printf("peak memory %.1f MB (goal %.0f MB)\n", peakMegabytes(), kMemoryGoalMb);
    return ok ? 0 : 1;
}
