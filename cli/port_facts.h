#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// What the system says of one serial port. The USB fields are empty (or unset) for a port that
// is not on USB or where udev does not say.
struct PortFacts
{
    QString device;   // /dev/ttyUSB0
    QString byIdLink; // /dev/serial/by-id/..., empty when there is none
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString manufacturer;
    QString product;
    QString serialNumber;
};

// Whether this user can use a device now.
enum class PortAccess {
    Unknown,      // not asked: an absent device, a console, a network port
    NoPermission, // the user may not open it
    InUse,        // another program holds it
    Free,
};

// The machine's serial ports, behind an interface so that a fixture can stand in for the system.
class PortFactsSource
{
public:
    virtual ~PortFactsSource() = default;
    // Every serial port present, by device path.
    virtual QList<PortFacts> serialPorts() const = 0;
    // The devices of the system console (never probed: a byte sent there may reach a login).
    virtual QStringList consoles() const = 0;
    // Whether `device` exists now.
    virtual bool exists(const QString &device) const = 0;
    // Asked of every present device but the console before it is listed or worked on.
    virtual PortAccess access(const QString &device) const = 0;
};

} // namespace cli
