#pragma once

#include "cli/port_facts.h"

namespace cli {

// The serial ports as Qt SerialPort finds them through udev, their links in /dev/serial/by-id,
// the console named in /sys/class/tty/console/active, and the lock files in /var/lock. The roots
// are arguments so that a fake tree can stand in for them.
class SystemPortFacts final : public PortFactsSource
{
public:
    explicit SystemPortFacts(QString devRoot = QStringLiteral("/dev"),
                             QString sysRoot = QStringLiteral("/sys"),
                             QString lockRoot = QStringLiteral("/var/lock"));

    QList<PortFacts> serialPorts() const override;
    QStringList consoles() const override;
    bool exists(const QString &device) const override;
    // To tell whether another program holds the device, it is opened for a moment without
    // changing its settings, as the configurator's own open would find it. Like any open of a
    // serial line, that may raise and drop its modem lines.
    PortAccess access(const QString &device) const override;

    // The stable link udev made for `device` in /dev/serial/by-id, or empty.
    QString byIdLink(const QString &device) const;

private:
    QString m_devRoot;
    QString m_sysRoot;
    QString m_lockRoot;
};

} // namespace cli
