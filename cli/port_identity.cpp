/*
 * Reduces each port's name to one identity string, so that two --port arguments naming one device
 * are caught before any thread opens it. A slot is looked up in the directory, a path is resolved
 * on disk, and a network address is lowered.
 */
#include "cli/port_identity.h"

#include "link/port_directory.h"
#include "link/rfc2217/rfc2217_address.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

QString canonicalDevice(const QString &device)
{
    if (device.isEmpty() || isRfc2217Address(device))
        return device.toLower();
    const QString canonical = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; cleanPath still makes
    // "/dev//ttyUSB9" and "/dev/ttyUSB9" one identity.
    return canonical.isEmpty() ? QDir::cleanPath(device) : canonical;
}

QString portIdentity(const PortTarget &target, const PortDirectory &comPorts)
{
    const QString device =
        target.isSlot() ? comPorts.deviceName(target.commPort) : target.deviceName;
    // Slots that name nothing stay apart: COM2 and COM3 give "COM2" and "COM3".
    return device.isEmpty() ? QStringLiteral("COM%1").arg(target.commPort)
                            : canonicalDevice(device);
}

std::optional<QString> samePortTwice(const QList<PortRequest> &ports, const PortDirectory &comPorts)
{
    QStringList identities;
    for (const PortRequest &port : ports) {
        const QString identity = portIdentity(port.target, comPorts);
        // `identities` runs parallel to `ports`, so `earlier` is also the index of the first
        // request with this identity.
        const qsizetype earlier = identities.indexOf(identity);
        if (earlier >= 0) {
            const QString &first = ports.at(earlier).name;
            if (first == port.name)
                return QStringLiteral("--port '%1' is given twice").arg(port.name);
            return QStringLiteral("--port '%1' and --port '%2' name the same port (%3)")
                .arg(first, port.name, identity);
        }
        identities.append(identity);
    }
    return std::nullopt;
}

} // namespace cli
