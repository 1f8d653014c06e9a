#pragma once

#include "link/port_directory.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether `path` names a character device, as every local serial port is: what tells a present
// port from a stale name.
bool isCharacterDevice(const QString &path);

// The slots COM1 to COM4 on this machine. When any of VARLO_COM1 to VARLO_COM4 is set, exactly
// the slots that are set name ports, each the path (or address) it holds; one set to nothing
// names none. Otherwise the slots take
// the first four serial ports present, in this order: on-board UARTs (ttyS that sysfs reports as
// real), then USB adapters (ttyUSB), then USB modems (ttyACM), each by number.
// The roots are arguments so that a fake tree can stand in for /dev and /sys. Safe to ask from
// several threads at once.
class SystemPortDirectory final : public PortDirectory
{
public:
    explicit SystemPortDirectory(
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
        QString devRoot = QStringLiteral("/dev"), QString sysRoot = QStringLiteral("/sys"));

    QString deviceName(int commPort) const override;
    // The slot names an existing character device, or a network port whose host resolves.
    bool isPresent(int commPort) const override;

private:
    QStringList namedPorts() const;
    QStringList discoveredPorts() const;
    QStringList numberedDevices(const QString &prefix) const;
    bool isRealUart(const QString &name) const;

    QStringList m_named;       // VARLO_COM1 to VARLO_COM4, empty where unset or set empty
    bool m_slotsNamed = false; // any of them set, even to nothing
    QString m_devRoot;
    QString m_sysRoot;
};
