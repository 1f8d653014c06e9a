// How little the waits cost: a no-device search (36 candidates, 0.1 s each, against varlo-sim
// with a device that never answers) by varloctl and by the configurator, each held against the
// plain poll() loop of reference_search.h on a simulator port of its own. varloctl and the
// reference run as whole programs; the configurator's search and the reference also run inside
// this process, from the click to the end of the search, without any program's start.
//
// Printed as ratios from one run: processor time against the reference's, processor time over
// wall time, wall time over the floor of 36 limits, and voluntary context switches (the times
// the process went to sleep) per second of the run.

#include "bench/reference_search.h"
#include "cli/terminal_view.h"
#include "link/clock.h"
#include "link/event_pump.h"
#include "link/protocol.h"
#include "link/system/system_port_directory.h"
#include "link/system/system_serial_port.h"
#include "ops/operations.h"
#include "tests/support/sim_process.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr double kFloorSeconds = 36 * wire::kAnswerLimit;
constexpr double kCpuAgainstReferenceGoal = 1.2;
constexpr double kCpuGoal = 0.005;
constexpr double kWallGoal = 1.03;
constexpr double kSwitchesGoal = 50;

struct Figures
{
    double wall = 0;
    double cpu = 0;
    long switches = 0; // voluntary context switches of the waiting thread
    long processSwitches = 0;
    bool ok = false;
};

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

double elapsedSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A whole program's run, as the kernel accounts for it when the program ends.
Figures runProgram(const QStringList &command, int expectedStatus)
{
    QList<QByteArray> texts;
    for (const QString &word : command)
        texts.append(word.toLocal8Bit());
    QList<char *> argv;
    for (QByteArray &text : texts)
        argv.append(text.data());
    argv.append(nullptr);

    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return figures;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    figures.wall = elapsedSince(start);
    figures.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.switches = usage.ru_nvcsw; // a single-threaded wait: the main thread's, mostly
    figures.processSwitches = usage.ru_nvcsw;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus;
    return figures;
}

// Something done on this thread, as getrusage counts it: processor time of the whole process
// (Qt's helper threads included), context switches of this thread and of the process.
Figures runHere(const std::function<bool()> &work)
{
    rusage before{};
    rusage threadBefore{};
    getrusage(RUSAGE_SELF, &before);
    getrusage(RUSAGE_THREAD, &threadBefore);
    const auto start = std::chrono::steady_clock::now();
    Figures figures;
    figures.ok = work();
    figures.wall = elapsedSince(start);
    rusage after{};
    rusage threadAfter{};
    getrusage(RUSAGE_SELF, &after);
    getrusage(RUSAGE_THREAD, &threadAfter);
    figures.cpu = (seconds(after.ru_utime) + seconds(after.ru_stime)) -
                  (seconds(before.ru_utime) + seconds(before.ru_stime));
    figures.switches = threadAfter.ru_nvcsw - threadBefore.ru_nvcsw;
    figures.processSwitches = after.ru_nvcsw - before.ru_nvcsw;
    return figures;
}

// The configurator as the operator has it, its window up, with COM1 naming `link`; the search
// is its "&Verifica".
struct Configurator
{
    explicit Configurator(const QString &link)
        : ports(naming(link))
        , window(makeSystemSerialPort(ports, pump))
    {}

    static QProcessEnvironment naming(const QString &link)
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VARLO_COM1"), link);
        return environment;
    }

    bool search()
    {
        ops::Verifica(session);
        // The last candidate stays in ConfigAtual when nothing answered.
        return window.ConfigAtual() == QLatin1String("38400,n,8,2");
    }

    SystemPortDirectory ports;
    SystemClock clock;
    QtEventPump pump;
    frmNorvo window;
    ops::Session session{{window.serialPort(), clock, pump}, window, window.ConfigAtual()};
};

// The same search on the window thread and its pump, with a view that paints nothing: what the
// waits themselves cost there, apart from the windows' painting.
bool searchWithoutPainting(const QString &link)
{
    const SystemPortDirectory ports(Configurator::naming(link));
    SystemClock clock;
    QtEventPump pump;
    const std::unique_ptr<SerialPort> port = makeSystemSerialPort(ports, pump);
    cli::TerminalView view(nullptr, 0);
    QString configAtual;
    ops::Session session{{*port, clock, pump}, view, configAtual};
    ops::Verifica(session);
    return configAtual == QLatin1String("38400,n,8,2");
}

void row(const char *name, const Figures &f)
{
    std::printf("%-34s %7.3f s %8.4f s %9.4f %10.4f %8.1f %8.1f%s\n", name, f.wall, f.cpu,
                f.cpu / f.wall, f.wall / kFloorSeconds, double(f.switches) / f.wall,
                double(f.processSwitches) / f.wall, f.ok ? "" : "  UNEXPECTED RESULT");
}

bool judge(const char *name, const Figures &ours, const Figures &reference)
{
    struct Ratio
    {
        const char *what;
        double value;
        double goal;
    };
    const Ratio ratios[] = {
        {"cpu / reference's cpu", ours.cpu / reference.cpu, kCpuAgainstReferenceGoal},
        {"cpu / wall", ours.cpu / ours.wall, kCpuGoal},
        {"wall / floor", ours.wall / kFloorSeconds, kWallGoal},
        {"voluntary switches per second", double(ours.switches) / ours.wall, kSwitchesGoal},
    };
    bool met = true;
    for (const Ratio &r : ratios) {
        std::printf("%s: %s %.4f (goal <= %.3g)%s\n", name, r.what, r.value, r.goal,
                    r.value <= r.goal ? "" : "  MISSED");
        met = met && r.value <= r.goal;
    }
    return met;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Two devices that never answer, one for our searches and one for the reference's.
    const QStringList silent{QStringLiteral("--fault"), QStringLiteral("silent")};
    const SimProcess ours(silent);
    const SimProcess theirs(silent);
    if (ours.path().isEmpty() || theirs.path().isEmpty()) {
        std::fprintf(stderr, "varlo-sim did not start\n");
        return 1;
    }
    const QByteArray referencePath = theirs.link().toLocal8Bit();

    const Figures referenceProgram =
        runProgram({QStringLiteral(VARLO_REFERENCE_PATH), theirs.link()}, 0);
    // Exit status 1: no device found, as it should be.
    const Figures varloctl =
        runProgram({QStringLiteral(VARLOCTL_PATH), QStringLiteral("read"), QStringLiteral("--port"),
                    ours.link(), QStringLiteral("--quiet")},
                   1);
    const Figures referenceHere =
        runHere([&] { return referenceSearch(referencePath.constData()) == 0; });
    const Figures withoutPainting = runHere([&] { return searchWithoutPainting(ours.link()); });
    // Starting a program, apart from any search: varloctl's own start and the reference's.
    const Figures varloctlStart =
        runProgram({QStringLiteral(VARLOCTL_PATH), QStringLiteral("--help")}, 0);
    const Figures referenceStart = runProgram({QStringLiteral(VARLO_REFERENCE_PATH)}, 2);
    Configurator window(ours.link());
    window.window.show();
    const Figures configurator = runHere([&] { return window.search(); });

    std::printf("no-device search, 36 candidates, floor %.2f s\n", kFloorSeconds);
    std::printf("%-34s %9s %10s %9s %10s %8s %8s\n", "", "wall", "cpu", "cpu/wall", "wall/floor",
                "vcs/s", "process");
    row("reference (program)", referenceProgram);
    row("varloctl (program)", varloctl);
    row("reference (in process)", referenceHere);
    row("configurator (in process)", configurator);
    row("window thread, nothing painted", withoutPainting);
    std::printf("program start alone: varloctl %.4f s cpu, the reference %.4f s cpu; searches "
                "without it: varloctl / reference cpu %.2f\n",
                varloctlStart.cpu, referenceStart.cpu,
                (varloctl.cpu - varloctlStart.cpu) / (referenceProgram.cpu - referenceStart.cpu));
    const bool met = judge("varloctl", varloctl, referenceProgram) &
                     judge("configurator", configurator, referenceHere);
    const bool ok = referenceProgram.ok && varloctl.ok && referenceHere.ok && configurator.ok;
    return ok && met ? 0 : 1;
}
