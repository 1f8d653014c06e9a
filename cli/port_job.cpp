#include "port_job.h"

#include "clock.h"
#include "event_pump.h"
#include "link_error.h"
#include "operations.h"
#include "progress_sink.h"
#include "serial_port.h"
#include "status_texts.h"
#include "system_port_directory.h"
#include "terminal_view.h"

namespace cli {

namespace {

using Stage = TerminalView::Stage;

QString errorText(int number, const QString &description)
{
    return QStringLiteral("Erro: %1 - %2")
        .arg(QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')), description);
}

// A directory in which slot COM1 names `device` and no other slot names anything.
SystemPortDirectory directoryNaming(const QString &device)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VARLO_COM1"), device);
    return SystemPortDirectory(environment);
}

double secondsSince(Clock &clock, double start)
{
    const double seconds = clock.secondsSinceMidnight() - start;
    return seconds < 0 ? seconds + Clock::kSecondsPerDay : seconds;
}

// Whether the last operation ended in a failure its handler reported; `result` then says which.
bool endedInError(const TerminalView &view, PortResult &result)
{
    if (const auto &error = view.unexpectedError()) {
        result.outcome = Outcome::Failed;
        result.errorNumber = error->number;
        result.status = errorText(error->number, error->description);
        return true;
    }
    if (view.portInUseShown()) {
        result.outcome = Outcome::PortInUse;
        result.status = ops::texts::portInUseMessage;
        return true;
    }
    return false;
}

// "&Verifica": whether the device was found; `result` holds what the read learnt.
bool readDevice(ops::Session &session, TerminalView &view, Stage stage, PortResult &result)
{
    view.beginStage(stage);
    ops::Verifica(session);
    result.found = false;
    if (endedInError(view, result))
        return false;
    result.status = view.panelText(1);
    if (view.panelText(1) != ops::texts::found) {
        result.outcome = Outcome::NotFound;
        result.detail = view.lastFailure();
        return false;
    }
    result.found = true;
    result.outcome = Outcome::Succeeded;
    result.settings = session.ConfigAtual;
    result.protocol = view.selectedProtocol();
    return true;
}

// "&Verifica" to learn the device's settings, "&Configura" with `config` selected, then
// "&Verifica" again to see that the device holds what was written.
void writeDevice(ops::Session &session, TerminalView &view, const RequestedConfig &config,
                 PortResult &result)
{
    if (!readDevice(session, view, Stage::Read, result))
        return;
    result.written = false;
    for (ops::Option option : config.options())
        view.selectOption(option);
    view.beginStage(Stage::Write);
    ops::Configura(session);
    if (endedInError(view, result))
        return;
    if (view.panelText(1) != ops::texts::configured) {
        result.outcome = Outcome::Refused;
        result.status = view.panelText(1);
        result.detail = view.lastFailure();
        return;
    }
    result.written = true;

    if (!readDevice(session, view, Stage::Confirm, result)) {
        if (result.outcome == Outcome::NotFound)
            result.status = QStringLiteral("%1, but the read that follows: %2")
                                .arg(ops::texts::configured, result.status);
        return;
    }
    if (result.settings != config.settingsText() || result.protocol != config.protocol()) {
        result.outcome = Outcome::Refused;
        result.status = QStringLiteral("%1, but the device reads back %2 %3")
                            .arg(ops::texts::configured, result.settings, result.protocol);
        return;
    }
    result.status = ops::texts::configured;
}

} // namespace

PortResult runPort(const QString &name, const PortTarget &target,
                   const std::optional<RequestedConfig> &write, const Services &services,
                   ProgressSink *progress, int row)
{
    PortResult result;
    result.port = name;
    const std::unique_ptr<Clock> clock = services.makeClock();
    const double start = clock->secondsSinceMidnight();
    try {
        std::optional<SystemPortDirectory> own;
        const PortDirectory &ports =
            target.isSlot() ? services.comPorts : own.emplace(directoryNaming(target.deviceName));
        NullEventPump pump;
        const std::unique_ptr<SerialPort> port =
            services.makePort(ports, target.commPort, *clock, pump);
        port->setCommPort(target.commPort);
        TerminalView view(progress, row);
        QString configAtual;
        ops::Session session{Link{*port, *clock, pump}, view, configAtual};
        if (write)
            writeDevice(session, view, *write, result);
        else
            readDevice(session, view, Stage::Read, result);
    } catch (const LinkError &error) {
        // Only making the port can fail out here: the operations handle their own failures.
        const bool inUse = error.number() == LinkError::kPortInUse;
        result.outcome = inUse ? Outcome::PortInUse : Outcome::Failed;
        result.errorNumber = inUse ? 0 : error.number();
        result.status =
            inUse ? ops::texts::portInUseMessage : errorText(error.number(), error.description());
    } catch (const std::exception &error) {
        result.outcome = Outcome::Failed;
        result.status = QString::fromLocal8Bit(error.what());
    }
    result.elapsed = secondsSince(*clock, start);
    if (progress)
        progress->show(row, resultFields(result).join(QStringLiteral("  ")));
    return result;
}

} // namespace cli
