// The device search's cycle for one candidate setting, against a line where nothing answers:
// how close 36 cycles come to their floor of 36 timeouts, and how idle the process stays.

#include "bench/process_time.h"
#include "link/clock.h"
#include "link/event_pump.h"
#include "link/link.h"
#include "link/link_error.h"
#include "link/posix/posix_serial_port.h"
#include "link/protocol.h"
#include "link/system/system_port_directory.h"
#include "link/waits.h"
#include "ops/search.h"
#include "tests/support/pseudo_terminal.h"

#include <chrono>
#include <cstdio>

namespace {

// Wall time may exceed the floor of pure timeouts by at most 3%.
constexpr double kWallGoal = 1.03;
// Processor time may be at most 5% of wall time, which holds only when the process sleeps through
// its waits.
constexpr double kCpuGoal = 0.05;

} // namespace

int main()
{
    try {
        // The slave side is offered as COM1; nothing here writes to the master side, and the loop
        // counts any reply other than a timeout as a failure.
        PseudoTerminal silentDevice;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VARLO_COM1"), silentDevice.slavePath());
        const SystemPortDirectory directory(environment);
        PosixSerialPort port(directory);
        SystemClock clock;
        NullEventPump pump;
        const Link link{port, clock, pump};
        const QStringList candidates = ops::candidateSettings();

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        // Each cycle repeats the search's steps for one setting: set the line, open, send the
        // probe, wait, close.
        for (const QString &settings : candidates) {
            port.setSettings(settings);
            port.setPortOpen(true);
            port.setOutput(wire::probe());
            // Waits up to wire::kAnswerLimit for an answer to the probe.
            const Reply reply = RecebeResposta(link, wire::kAnswerLimit);
            port.setPortOpen(false);
            // Any other status means something answered, so the timing would not measure timeouts,
            // and the run stops with status 1.
            if (reply.status != kStatusTimeout) {
                std::fprintf(stderr, "%s: the line answered; no measurement\n",
                             qPrintable(settings));
                return 1;
            }
        }
        // Wall and processor time cover only the loop, not the setup of the pseudo-terminal and
        // port.
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpu = cpuSeconds() - cpuStart;
        // With 36 candidates and a 0.1 s limit the floor is 3.6 s; a wall of 3.65 s gives a ratio
        // of 1.0139, within the 1.03 goal.
        const double floor = double(candidates.size()) * wire::kAnswerLimit;

        std::printf("%lld no-answer cycles on %s: wall %.3f s, cpu %.3f s\n",
                    qlonglong(candidates.size()), qPrintable(silentDevice.slavePath()), wall, cpu);
        std::printf("wall / floor (%.1f s): %.4f (goal <= %.2f)%s\n", floor, wall / floor,
                    kWallGoal, wall / floor <= kWallGoal ? "" : "  MISSED");
        std::printf("cpu / wall: %.4f (goal <= %.2f)%s\n", cpu / wall, kCpuGoal,
                    cpu / wall <= kCpuGoal ? "" : "  MISSED");
        return 0;
    } catch (const LinkError &error) {
        std::fprintf(stderr, "Erro %d: %s\n", error.number(), error.what());
        return 1;
    }
}
