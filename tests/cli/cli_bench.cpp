/*
 * Runs the command-line program against named simulated devices in virtual time. add turns a text
 * entry into a failing open, a Device, or a protocol-flipped Device. addVisits lists what stands
 * behind a name from which moment. services hands the runner a port factory, a clock factory, the
 * port facts and the stop condition. makePort builds ports from these tables, and run and runPorts
 * capture what the program prints or the per-port results.
 */
#include "tests/cli/cli_bench.h"

#include "cli/command_line.h"
#include "cli/port_runner.h"
#include "cli/varloctl.h"
#include "link/protocol.h"
#include "link/virtual_clock.h"
#include "sim/simulated_port.h"
#include "tests/support/scripted_port.h"

#include <QBuffer>
#include <QJsonDocument>

namespace {

// Passes everything on, except that a write frame goes out with the other protocol bit.
class ProtocolFlippingPort final : public SerialPort
{
public:
    explicit ProtocolFlippingPort(std::unique_ptr<SerialPort> inner)
        : m_inner(std::move(inner))
    {}

    void setCommPort(int number) override { m_inner->setCommPort(number); }
    int commPort() const override { return m_inner->commPort(); }
    void setSettings(const QString &settings) override { m_inner->setSettings(settings); }
    QString settings() const override { return m_inner->settings(); }
    bool portOpen() const override { return m_inner->portOpen(); }
    void setPortOpen(bool open) override { m_inner->setPortOpen(open); }
    void setOutput(const QByteArray &bytes) override
    {
        // Only five bytes beginning with these two count as a write frame; it is rebuilt with bit
        // 0 of its third byte toggled, the bit Word reads as STX framing, and its fourth byte
        // kept.
        const bool frame = bytes.size() == 5 && bytes.startsWith("\x22P");
        m_inner->setOutput(frame ? wire::writeFrame(quint8(bytes[2]) ^ 0x01, quint8(bytes[3]))
                                 : bytes);
    }
    int inBufferCount() override { return m_inner->inBufferCount(); }
    QByteArray input() override { return m_inner->input(); }
    int readableDescriptor() const override { return m_inner->readableDescriptor(); }

private:
    std::unique_ptr<SerialPort> m_inner;
};

// A port whose far end changes with the virtual time: at each open it becomes the port of
// whatever is there at that moment.
class VisitedPort final : public SerialPort
{
public:
    using Behind = std::function<std::unique_ptr<SerialPort>(double at)>;

    VisitedPort(const VirtualClock &clock, Behind behind)
        : m_clock(clock)
        , m_behind(std::move(behind))
    {}

    void setCommPort(int number) override { m_commPort = number; }
    int commPort() const override { return m_commPort; }
    void setSettings(const QString &settings) override
    {
        m_settings = settings;
        if (m_inner)
            m_inner->setSettings(settings);
    }
    QString settings() const override { return m_settings; }
    bool portOpen() const override { return m_inner && m_inner->portOpen(); }
    void setPortOpen(bool open) override
    {
        // Opening an open port keeps its far end; only a real open asks m_behind again.
        if (open == portOpen())
            return;
        if (open) {
            // The previous inner port goes with its state, so the new far end starts from this
            // port's own number and settings.
            m_inner = m_behind(m_clock.elapsed());
            m_inner->setCommPort(m_commPort);
            m_inner->setSettings(m_settings);
        }
        m_inner->setPortOpen(open);
    }
    void setOutput(const QByteArray &bytes) override { open().setOutput(bytes); }
    int inBufferCount() override { return open().inBufferCount(); }
    QByteArray input() override { return open().input(); }
    int readableDescriptor() const override
    {
        return portOpen() ? m_inner->readableDescriptor() : -1;
    }

private:
    // Every data call passes requireOpen before m_inner is used.
    SerialPort &open()
    {
        requireOpen();
        return *m_inner;
    }

    const VirtualClock &m_clock;
    Behind m_behind;
    int m_commPort = 1;
    QString m_settings;
    std::unique_ptr<SerialPort> m_inner;
};

} // namespace

QStringList CliBench::Run::lines() const
{
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QJsonObject> CliBench::Run::objects() const
{
    QList<QJsonObject> objects;
    // A line that is not JSON gives an empty object rather than being skipped.
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    return objects;
}

void CliBench::add(const QString &name, const QString &entry)
{
    if (entry == u"busy") {
        m_failing.insert(name, LinkError::kPortInUse);
        return;
    }
    if (entry == u"gone") {
        m_failing.insert(name, LinkError::kNoSuchDevice);
        return;
    }
    if (entry == u"denied") {
        m_failing.insert(name, LinkError::kPermissionDenied);
        return;
    }
    // Otherwise the entry is settings, a protocol word and faults, as in "9600,n,8,1 stx
    // other-protocol": only "stx" turns STX framing on, "other-protocol" wraps the port rather
    // than faulting the device, and an unknown fault stops the test.
    const QStringList words = entry.split(QLatin1Char(' '));
    sim::Faults faults;
    for (const QString &fault : words.mid(2))
        if (fault == u"other-protocol")
            m_otherProtocol.append(name);
        else if (!faults.set(fault))
            qFatal("unknown fault %s", qPrintable(fault));
    const sim::Word word =
        sim::Word::forLine(*sim::Line::fromText(words.at(0)), words.at(1) == u"stx");
    // A name added again replaces its device.
    m_devices[name] = std::make_unique<sim::Device>(word, faults);
}

void CliBench::addVisits(const QString &name, const QList<Visit> &visits)
{
    QList<Visit> &renamed = m_visits[name];
    for (const Visit &visit : visits) {
        // Numbering goes on across calls: after one visit to A, two more become A#2 and A#3.
        const QString device = QStringLiteral("%1#%2").arg(name).arg(renamed.size() + 1);
        if (visit.entry != u"nothing")
            add(device, visit.entry);
        // "nothing" is kept as it is, so makePort gives an empty port for it.
        renamed.append({visit.from, visit.entry == u"nothing" ? visit.entry : device});
    }
}

cli::PortAccess CliBench::Facts::access(const QString &device) const
{
    asked.append(device);
    // A device both held and denied reports InUse.
    if (held.contains(device))
        return cli::PortAccess::InUse;
    if (denied.contains(device))
        return cli::PortAccess::NoPermission;
    return cli::PortAccess::Free;
}

bool CliBench::Facts::listed(const QString &device) const
{
    return std::any_of(ports.begin(), ports.end(),
                       [&](const cli::PortFacts &facts) { return facts.device == device; });
}

// A negative time turns stopping off; the clock read is the one services made last.
bool CliBench::Stop::requested() const
{
    const VirtualClock *last = clock;
    return at >= 0 && last && last->elapsed() >= at;
}

cli::Services CliBench::services()
{
    return {m_slots,
            [this](const PortDirectory &ports, int commPort, Clock &clock, EventPump &) {
                return makePort(ports, commPort, clock);
            },
            [this] {
                // Each new clock replaces the one Stop reads.
                auto clock = std::make_unique<VirtualClock>();
                m_stop.clock = clock.get();
                return clock;
            },
            m_facts, m_stop};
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
    // The arguments must parse to an Invocation; anything else throws std::bad_variant_access.
    const auto invocation = std::get<cli::Invocation>(cli::parseCommandLine(arguments));
    const cli::Work work{invocation.write, invocation.tryFirst};
    return cli::runPorts(invocation.ports, work, services(), &progress);
}

std::unique_ptr<SerialPort> CliBench::makePort(const PortDirectory &ports, int commPort,
                                               Clock &clock)
{
    ++m_made;
    // A clock of any other type throws std::bad_cast.
    auto &virtualClock = dynamic_cast<VirtualClock &>(clock);
    const QString name = ports.deviceName(commPort);
    if (!m_visits.contains(name))
        return makeDevicePort(name, virtualClock);
    // The last visit in list order that has started wins: with visits from 0 as nothing and from 5
    // as A#2, an open at 3 gives a ScriptedPort and one at 7 gives A#2's device.
    return std::make_unique<VisitedPort>(virtualClock, [this, name, &virtualClock](double at) {
        QString behind = QStringLiteral("nothing");
        for (const Visit &visit : m_visits.value(name))
            if (visit.from <= at)
                behind = visit.entry;
        if (behind == u"nothing")
            return std::unique_ptr<SerialPort>(std::make_unique<ScriptedPort>(virtualClock));
        return makeDevicePort(behind, virtualClock);
    });
}

std::unique_ptr<SerialPort> CliBench::makeDevicePort(const QString &name,
                                                     VirtualClock &virtualClock)
{
    // A failing name wins over a device of the same name.
    if (m_failing.contains(name)) {
        auto port = std::make_unique<ScriptedPort>(virtualClock);
        port->failOpen = LinkError(m_failing.value(name), QStringLiteral("%1 falhou.").arg(name));
        return port;
    }
    // Every port made for a name shares one Device, so its state carries over from one open to the
    // next.
    auto port = std::make_unique<sim::SimulatedPort>(virtualClock, *m_devices.at(name));
    if (m_otherProtocol.contains(name))
        return std::make_unique<ProtocolFlippingPort>(std::move(port));
    return port;
}
