#include "cli_bench.h"

#include "command_line.h"
#include "port_runner.h"
#include "scripted_port.h"
#include "simulated_port.h"
#include "varloctl.h"
#include "virtual_clock.h"

#include <QBuffer>
#include <QJsonDocument>

QStringList CliBench::Run::lines() const
{
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QJsonObject> CliBench::Run::objects() const
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    return objects;
}

void CliBench::add(const QString &name, const QString &spec)
{
    if (spec == u"busy") {
        m_failing.insert(name, LinkError::kPortInUse);
        return;
    }
    if (spec == u"gone") {
        m_failing.insert(name, LinkError::kNoSuchDevice);
        return;
    }
    const QStringList words = spec.split(QLatin1Char(' '));
    sim::Faults faults;
    for (const QString &fault : words.mid(2))
        if (!faults.set(fault))
            qFatal("unknown fault %s", qPrintable(fault));
    const sim::Word word =
        sim::Word::forLine(*sim::Line::fromText(words.at(0)), words.at(1) == u"stx");
    m_devices[name] = std::make_unique<sim::Device>(word, faults);
}

cli::Services CliBench::services()
{
    return {m_slots,
            [this](const PortDirectory &ports, int commPort, Clock &clock) {
                return makePort(ports, commPort, clock);
            },
            [] {
                return std::make_unique<VirtualClock>();
            }};
}

CliBench::Run CliBench::run(const QStringList &arguments)
{
    Run run;
    QBuffer out(&run.out);
    QBuffer err(&run.err);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    run.status = cli::runVarloctl(arguments, services(), cli::Console{out, err, -1});
    return run;
}

QList<cli::PortResult> CliBench::runPorts(const QStringList &arguments, cli::ProgressSink &progress)
{
    const auto invocation = std::get<cli::Invocation>(cli::parseCommandLine(arguments));
    return cli::runPorts(invocation.ports, invocation.write, services(), &progress);
}

std::unique_ptr<SerialPort> CliBench::makePort(const PortDirectory &ports, int commPort,
                                               Clock &clock)
{
    ++m_made;
    auto &virtualClock = dynamic_cast<VirtualClock &>(clock);
    const QString name = ports.deviceName(commPort);
    if (m_failing.contains(name)) {
        auto port = std::make_unique<ScriptedPort>(virtualClock);
        port->failOpen = LinkError(m_failing.value(name), QStringLiteral("%1 falhou.").arg(name));
        return port;
    }
    return std::make_unique<sim::SimulatedPort>(virtualClock, *m_devices.at(name));
}
