#pragma once

#include "cli/port_facts.h"
#include "cli/port_job.h"
#include "cli/port_result.h"
#include "cli/stop_signals.h"
#include "link/link_error.h"
#include "link/port_directory.h"
#include "sim/device.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>

class Clock;
class SerialPort;
class VirtualClock;

// varloctl's core in virtual time, without a process. Each port name stands for a simulated
// device, a port held by another program or a port that fails to open; every port gets a
// virtual clock of its own, as every real one gets its own system clock.
class CliBench
{
public:
    struct Run
    {
        int status = -1;
        QByteArray out;
        QByteArray err;

        QStringList lines() const;
        QList<QJsonObject> objects() const;
    };

    // `entry` is "busy" (held by another program), "gone" (no such device), "denied" (no
    // permission), or a device:
    // "SETTINGS cr|stx [FAULT...]", for example "9600,n,8,1 stx nak-write". Besides the
    // simulator's faults, "other-protocol" makes every write frame reach the device with the
    // other protocol, so that the device takes and keeps what nobody asked for.
    void add(const QString &name, const QString &entry);
    sim::Device &device(const QString &name) { return *m_devices.at(name); }

    // What is behind port `name` from virtual second `from` on: an entry as for add(), or
    // "nothing" (a line on which nobody answers). Devices are named "name#1", "name#2"... in the
    // order given. Before the first visit the line is silent.
    struct Visit
    {
        double from;
        QString entry;
    };
    void addVisits(const QString &name, const QList<Visit> &visits);
    // Slot COMn of the machine's directory names `name`.
    void nameSlot(int commPort, const QString &name) { m_slots.names[commPort] = name; }

    // The machine's serial ports as the system would tell of them.
    struct Facts final : cli::PortFactsSource
    {
        QList<cli::PortFacts> serialPorts() const override { return ports; }
        QStringList consoles() const override { return consoleDevices; }
        bool exists(const QString &device) const override
        {
            return !absent.contains(device) &&
                   (held.contains(device) || denied.contains(device) || listed(device));
        }
        cli::PortAccess access(const QString &device) const override;
        bool listed(const QString &device) const;

        QList<cli::PortFacts> ports;
        QStringList consoleDevices;
        QStringList held;
        QStringList denied;
        QStringList absent;
        mutable QStringList asked; // every device access() was asked of
    };
    Facts &facts() { return m_facts; }

    // Asks write --repeat to end once the virtual time of the port's clock reaches `seconds`.
    void stopAt(double seconds) { m_stop.at = seconds; }

    cli::Services services();
    Run run(const QStringList &arguments);
    // The ports' work alone, showing its progress on `progress`.
    QList<cli::PortResult> runPorts(const QStringList &arguments, cli::ProgressSink &progress);
    // How many ports the work asked for.
    int portsMade() const { return m_made; }

private:
    struct Slots final : PortDirectory
    {
        QString deviceName(int commPort) const override { return names.value(commPort); }
        bool isPresent(int commPort) const override { return names.contains(commPort); }
        QMap<int, QString> names;
    };

    struct Stop final : cli::StopSignals
    {
        void watch() override { watched = true; }
        bool requested() const override;

        bool watched = false;
        double at = -1;
        std::atomic<const VirtualClock *> clock = nullptr; // the last one made
    };

    std::unique_ptr<SerialPort> makePort(const PortDirectory &ports, int commPort, Clock &clock);
    std::unique_ptr<SerialPort> makeDevicePort(const QString &name, VirtualClock &virtualClock);

    Slots m_slots;
    Facts m_facts;
    Stop m_stop;
    std::map<QString, std::unique_ptr<sim::Device>> m_devices;
    QMap<QString, int> m_failing; // the LinkError number their open raises
    QStringList m_otherProtocol;
    QMap<QString, QList<Visit>> m_visits; // entries renamed to the device or failure they are
    std::atomic<int> m_made = 0;
};
