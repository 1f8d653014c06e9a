#pragma once

#include "device.h"
#include "link_error.h"
#include "port_directory.h"
#include "port_job.h"
#include "port_result.h"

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

    // `entry` is "busy" (held by another program), "gone" (no such device), or a device:
    // "SETTINGS cr|stx [FAULT...]", for example "9600,n,8,1 stx nak-write". Besides the
    // simulator's faults, "other-protocol" makes every write frame reach the device with the
    // other protocol, so that the device takes and keeps what nobody asked for.
    void add(const QString &name, const QString &entry);
    sim::Device &device(const QString &name) { return *m_devices.at(name); }
    // Slot COMn of the machine's directory names `name`.
    void nameSlot(int commPort, const QString &name) { m_slots.names[commPort] = name; }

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

    std::unique_ptr<SerialPort> makePort(const PortDirectory &ports, int commPort, Clock &clock);

    Slots m_slots;
    std::map<QString, std::unique_ptr<sim::Device>> m_devices;
    QMap<QString, int> m_failing; // the LinkError number their open raises
    QStringList m_otherProtocol;
    std::atomic<int> m_made = 0;
};
