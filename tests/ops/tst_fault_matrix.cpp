// Every fault the configurator can meet, against each of its three operations. Whatever the
// device or the machine does, the operation ends in bounded time, the port is released, the
// panels and messages say what happened, and the device's configuration changes only through a
// whole, acknowledged write. Cells about the machine's own port layer (hang-ups, a port held or
// forbidden or gone) run against varlo-sim on a pseudo-terminal in real time; cells about the
// device's answers run against the simulated device in virtual time.
#include "link/posix/posix_serial_port.h"
#include "link/system/system_port_directory.h"
#include "link/system/system_serial_port.h"
#include "tests/ops/fault_matrix_probes.h"
#include "tests/ops/rig.h"
#include "tests/ops/window_probe.h"
#include "tests/support/sim_process.h"
#include "ui/main_window.h"
#include "ui/messages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <optional>

namespace {

enum class Op { StartUp, Verifica, Configura };
enum class Where { Virtual, Pty };
enum class Disturbance { None, HeldByAnotherProgram, NoPermission, PathRemoved };

struct Setup
{
    Where where = Where::Virtual;
    QString device;     // the device's settings, "Dados + <CR>" protocol
    QStringList faults; // varlo-sim's names
    Disturbance disturbance = Disturbance::None;
};

// What the operator is left with.
struct Outcome
{
    QStringList panels; // 1 to 3; not looked at when the program ends
    QString message;    // the one message box, %1 standing for the port's path; empty: none
    bool storesConfiguration = false;
};

// The configuration a Configura cell writes, unlike every device's own.
const QString kChosen = QStringLiteral("19200,e,7,1");
// Virtual time after which a cell counts as hung whatever its bound.
constexpr double kHungSeconds = 7200;

const QString kUnexpected = QStringLiteral(
    "Houve um erro no programa. Caso ele persista, entre em contato com o fabricante.\n");

bool endsProgram(const Outcome &outcome)
{
    return outcome.message.startsWith(kUnexpected);
}

QString opName(Op op)
{
    switch (op) {
    case Op::StartUp:
        return QStringLiteral("start-up");
    case Op::Verifica:
        return QStringLiteral("Verifica");
    case Op::Configura:
        return QStringLiteral("Configura");
    }
    return {};
}

// Runs `op` on the window the way the program does; false when it ended the program.
bool run(Op op, frmNorvo &window, ops::Session &session, const PortDirectory &ports)
{
    MessageBox::setNextAnswer(QMessageBox::Ok);
    switch (op) {
    case Op::StartUp:
        window.setStartUpOperation([&] { ops::startUp(session, ports); });
        return window.load();
    case Op::Verifica:
        ops::Verifica(session);
        break;
    case Op::Configura:
        ops::Configura(session);
        break;
    }
    return window.isVisible();
}

// What a cell saw once its operation returned.
struct Observed
{
    double seconds = 0;
    bool programGoesOn = true;
    QStringList panels;
    bool portOpen = false;
    int descriptors = 0; // to the device, left in this process
    bool storedConfiguration = false;
    QString path; // the port's, as messages name it
};

QStringList panelsOf(const frmNorvo &window)
{
    return {probe::panel(window, 1), probe::panel(window, 2), probe::panel(window, 3)};
}

QProcessEnvironment namingCom1(const QString &path)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VARLO_COM1"), path);
    return environment;
}

// The configurator with the system's own port layer and the wall clock, its COM1 naming `path`.
struct PtyRig
{
    explicit PtyRig(const QString &path)
        : ports(namingCom1(path))
        , pump(qtPump, [this] { return now(); })
        , window(makeSystemSerialPort(ports, pump))
    {
        timer.start();
    }

    double now() const { return double(timer.nsecsElapsed()) / 1e9; }

    SystemPortDirectory ports;
    SystemClock clock;
    QtEventPump qtPump;
    QElapsedTimer timer;
    matrix::DeadlinePump pump;
    frmNorvo window;
    ops::Session session{{window.serialPort(), clock, pump}, window, window.ConfigAtual()};
};

} // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Outcome)

class TestFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBox::recorded().clear(); }

    void cell_data();
    void cell();

private:
    void runVirtual(Op op, const Setup &setup, Observed &seen);
    void runOnPty(Op op, const Setup &setup, double bound, Observed &seen);
};

void TestFaultMatrix::cell_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<double>("seconds"); // the time the operation takes when all goes as planned

    const auto add = [](const char *fault, Op op, const Setup &setup, const Outcome &outcome,
                        double seconds) {
        QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(fault), opName(op))))
            << op << setup << outcome << seconds;
    };

    const Outcome found{
        {"OK - Aguardando nova configuração", "2400,o,7,2", "<Dados>+<CR>"}, {}, false};
    const Outcome notFound{{"Varlo não conectado", "", ""}, {}, false};
    const Outcome written{{"Varlo configurado com sucesso", kChosen, "Dados + <CR>"}, {}, true};
    const Outcome notWritten{{"Varlo não conectado ou porta COM inválida", "", ""}, {}, false};

    const auto device = [](const char *fault) {
        return Setup{Where::Virtual, "2400,o,7,2", {fault}};
    };
    // The 8th candidate: a full search without an answer takes about 3.7 s.
    add("silent", Op::StartUp, device("silent"), notFound, 3.7);
    add("silent", Op::Verifica, device("silent"), notFound, 3.7);
    add("silent", Op::Configura, device("silent"), notWritten, 3.3);
    add("probe-only", Op::StartUp, device("probe-only"), notFound, 4.0);
    add("probe-only", Op::Verifica, device("probe-only"), notFound, 1.6);
    add("probe-only", Op::Configura, device("probe-only"), notWritten, 3.3);
    add("wrong check byte", Op::StartUp, device("bad-check"), notFound, 4.0);
    add("wrong check byte", Op::Verifica, device("bad-check"), notFound, 1.6);
    add("wrong check byte", Op::Configura, device("bad-check"), notWritten, 3.6);
    add("NAK on write", Op::StartUp, device("nak-write"), found, 1.2);
    add("NAK on write", Op::Verifica, device("nak-write"), found, 1.6);
    add("NAK on write", Op::Configura, device("nak-write"), notWritten, 6.8);
    add("NAK on ENQ", Op::StartUp, device("nak-enq"), found, 1.2);
    add("NAK on ENQ", Op::Verifica, device("nak-enq"), found, 1.6);
    add("NAK on ENQ", Op::Configura, device("nak-enq"), notWritten, 8.9);
    add("no answer to ENQ", Op::StartUp, device("no-enq-answer"), found, 1.2);
    add("no answer to ENQ", Op::Verifica, device("no-enq-answer"), found, 1.6);
    add("no answer to ENQ", Op::Configura, device("no-enq-answer"), notWritten, 24.6);
    add("split answer", Op::StartUp, device("split-answer"), found, 1.2);
    add("split answer", Op::Verifica, device("split-answer"), found, 1.6);
    add("split answer", Op::Configura, device("split-answer"), written, 1.4);
    // A device that streams its readings from the first probe on, at the slowest speed: every
    // answer after that is a second of collecting on a line that never goes quiet.
    const Setup streaming{Where::Virtual, "1200,o,7,1", {"endless-stream"}};
    add("endless stream", Op::StartUp, streaming, notFound, 39.0);
    add("endless stream", Op::Verifica, streaming, notFound, 39.0);
    add("endless stream", Op::Configura, streaming, notWritten, 11.3);
    add("noise at other settings", Op::StartUp, device("noise"), found, 1.2);
    add("noise at other settings", Op::Verifica, device("noise"), found, 1.6);
    add("noise at other settings", Op::Configura, device("noise"), written, 1.4);

    // On the pty the device sits at the first candidate; every Verifica and Configura cell runs
    // after a start-up that found it, which sent it 13 bytes.
    const auto pty = [](QStringList faults, Disturbance disturbance = Disturbance::None) {
        return Setup{Where::Pty, "1200,o,7,1", std::move(faults), disturbance};
    };
    const Outcome ptyFound{
        {"OK - Aguardando nova configuração", "1200,o,7,1", "<Dados>+<CR>"}, {}, false};
    // The reference: nothing goes wrong, and only the write stores a configuration.
    add("no fault", Op::StartUp, pty({}), ptyFound, 0.4);
    add("no fault", Op::Verifica, pty({}), ptyFound, 0.8);
    add("no fault", Op::Configura, pty({}),
        {{"Varlo configurado com sucesso", "1200,o,7,1", "Dados + <CR>"}, {}, true}, 1.2);
    const Outcome hungUp{{},
                         kUnexpected + "Erro: 8023 - A porta %1 foi desconectada. Reconecte o "
                                       "cabo ou o adaptador e tente novamente.",
                         false};
    // Mid-read: inside the programming command, so that the host waits for an answer.
    add("hang-up mid-read", Op::StartUp, pty({"hang-up-after=6"}), hungUp, 0.4);
    add("hang-up mid-read", Op::Verifica, pty({"hang-up-after=19"}), hungUp, 0.8);
    add("hang-up mid-read", Op::Configura, pty({"hang-up-after=18"}), hungUp, 0.1);
    // Mid-write: inside the write frame; a read's last write is its end command, after the answer.
    add("hang-up mid-write", Op::StartUp, pty({"hang-up-after=12"}), ptyFound, 0.5);
    add("hang-up mid-write", Op::Verifica, pty({"hang-up-after=25"}), ptyFound, 0.9);
    add("hang-up mid-write", Op::Configura, pty({"hang-up-after=26"}), hungUp, 1.2);

    const Setup held = pty({}, Disturbance::HeldByAnotherProgram);
    const QString inUse = QStringLiteral("Porta COM selecionada está sendo utilizada.");
    add("port held by another program", Op::StartUp, held, {{"", "", ""}, inUse, false}, 0.1);
    add("port held by another program", Op::Verifica, held,
        {{"", "1200,o,7,1", "<Dados>+<CR>"}, inUse, false}, 0.1);
    add("port held by another program", Op::Configura, held,
        {{"", "1200,o,7,1", "<Dados>+<CR>"}, inUse, false}, 0.1);

    const Setup forbidden = pty({}, Disturbance::NoPermission);
    const Outcome denied{
        {},
        kUnexpected + "Erro: 8020 - Sem permissão para abrir a porta %1. O usuário precisa "
                      "pertencer ao grupo dialout (sudo usermod -aG dialout $USER); depois disso, "
                      "saia da sessão e entre novamente.",
        false};
    add("permission denied", Op::StartUp, forbidden, denied, 0.1);
    add("permission denied", Op::Verifica, forbidden, denied, 0.1);
    add("permission denied", Op::Configura, forbidden, denied, 0.1);

    const Setup removed = pty({}, Disturbance::PathRemoved);
    const Outcome gone{{},
                       kUnexpected + "Erro: 8021 - A porta %1 não existe. Verifique se o cabo ou "
                                     "o adaptador está conectado e se o nome da porta está certo.",
                       false};
    add("device path removed", Op::StartUp, removed, gone, 0.1);
    add("device path removed", Op::Verifica, removed, gone, 0.1);
    add("device path removed", Op::Configura, removed, gone, 0.1);
}

void TestFaultMatrix::cell()
{
    QFETCH(Op, op);
    QFETCH(Setup, setup);
    QFETCH(Outcome, outcome);
    QFETCH(double, seconds);

    if (setup.disturbance == Disturbance::NoPermission && !matrix::FilesAsNobody().active())
        QSKIP("Only root can take another user's file identity for a while.");
    const double bound = 3 * seconds + 5;
    Observed seen;
    if (setup.where == Where::Virtual)
        runVirtual(op, setup, seen);
    else
        runOnPty(op, setup, bound, seen);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(
        seen.seconds <= bound,
        qPrintable(
            QStringLiteral("%1 s, bound %2 s").arg(seen.seconds, 0, 'f', 1).arg(bound, 0, 'f', 1)));
    QVERIFY(!seen.portOpen);
    QCOMPARE(seen.descriptors, 0);
    QCOMPARE(seen.storedConfiguration, outcome.storesConfiguration);

    const QList<MessageBox::Message> &messages = MessageBox::recorded();
    QCOMPARE(messages.size(), outcome.message.isEmpty() ? 0 : 1);
    if (!outcome.message.isEmpty())
        QCOMPARE(messages.first().text, outcome.message.arg(seen.path));
    QCOMPARE(seen.programGoesOn, !endsProgram(outcome));
    if (seen.programGoesOn)
        QCOMPARE(seen.panels, outcome.panels);
}

void TestFaultMatrix::runVirtual(Op op, const Setup &setup, Observed &seen)
{
    sim::Faults faults;
    for (const QString &fault : setup.faults)
        QVERIFY(faults.set(fault));
    Rig rig(Rig::word(setup.device), faults);
    const sim::Word before = rig.device.word();
    if (op == Op::Configura) {
        // A read went before: the device has heard a probe at its own settings.
        rig.simulated.setSettings(setup.device);
        rig.simulated.setPortOpen(true);
        rig.simulated.setOutput(kProbe);
        rig.clock.advance(0.1);
        rig.simulated.setPortOpen(false);
        rig.chooseInWindow(kChosen, false);
        rig.window.ConfigAtual() = setup.device;
    }
    if (op != Op::StartUp)
        rig.window.show();

    matrix::DeadlinePump pump(rig.pump, [&rig] { return rig.clock.elapsed(); });
    ops::Session session{{rig.port, rig.clock, pump}, rig.view, rig.window.ConfigAtual()};
    const FakePorts ports;
    const double start = rig.clock.elapsed();
    pump.arm(kHungSeconds);
    try {
        seen.programGoesOn = run(op, rig.window, session, ports);
    } catch (const matrix::Overrun &overrun) {
        QFAIL(qPrintable(QStringLiteral("still running after %1 s").arg(overrun.limit)));
    }
    seen.seconds = rig.clock.elapsed() - start;
    seen.panels = panelsOf(rig.window);
    seen.portOpen = rig.port.portOpen() ||
                    rig.port.log().count(PortEvent::Open) != rig.port.log().count(PortEvent::Close);
    seen.storedConfiguration = rig.device.word() != before;
}

void TestFaultMatrix::runOnPty(Op op, const Setup &setup, double bound, Observed &seen)
{
    QStringList arguments{"--config", setup.device};
    for (const QString &fault : setup.faults)
        arguments << "--fault" << fault;
    SimProcess sim(arguments);
    QVERIFY(!sim.path().isEmpty());
    // A path the test can take away: the link; otherwise the device node itself.
    seen.path = setup.disturbance == Disturbance::PathRemoved ? sim.link() : sim.path();
    PtyRig rig(seen.path);

    if (op != Op::StartUp) {
        rig.pump.arm(SimProcess::kStartMs / 1000.0);
        QVERIFY(run(Op::StartUp, rig.window, rig.session, rig.ports));
        QCOMPARE(probe::panel(rig.window, 1), QStringLiteral("OK - Aguardando nova configuração"));
        rig.window.show();
    }

    std::optional<PosixSerialPort> holder;
    std::optional<matrix::FilesAsNobody> nobody;
    switch (setup.disturbance) {
    case Disturbance::None:
        break;
    case Disturbance::HeldByAnotherProgram:
        holder.emplace(rig.ports);
        holder->setPortOpen(true);
        break;
    case Disturbance::NoPermission:
        nobody.emplace();
        QVERIFY(nobody->active());
        break;
    case Disturbance::PathRemoved:
        QVERIFY(QFile::remove(sim.link()));
        break;
    }

    rig.pump.arm(bound);
    const double start = rig.now();
    try {
        seen.programGoesOn = run(op, rig.window, rig.session, rig.ports);
    } catch (const matrix::Overrun &overrun) {
        QFAIL(qPrintable(QStringLiteral("still running after %1 s").arg(overrun.limit)));
    }
    seen.seconds = rig.now() - start;
    nobody.reset();
    holder.reset();
    seen.panels = panelsOf(rig.window);
    seen.portOpen = rig.window.serialPort().portOpen();
    seen.descriptors = matrix::descriptorsTo(sim.path());
    seen.storedConfiguration = matrix::transcriptShowsStoredWord(sim.transcript());
}

QTEST_MAIN(TestFaultMatrix)
#include "tst_fault_matrix.moc"
