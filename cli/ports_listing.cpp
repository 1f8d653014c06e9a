#include "ports_listing.h"

#include "port_directory.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace cli {

namespace {

constexpr int kSlots = 4;

} // namespace

QByteArray portsListing(const PortDirectory &comPorts, bool json)
{
    QByteArray listing;
    for (int slot = 1; slot <= kSlots; ++slot) {
        const QString name = QStringLiteral("COM%1").arg(slot);
        const QString device = comPorts.deviceName(slot);
        const bool present = comPorts.isPresent(slot);
        if (json) {
            const QJsonObject object{
                {QStringLiteral("port"), name},
                {QStringLiteral("device"), device.isEmpty() ? QJsonValue() : QJsonValue(device)},
                {QStringLiteral("present"), present}};
            listing += QJsonDocument(object).toJson(QJsonDocument::Compact);
        } else {
            listing += QStringLiteral("%1\t%2\t%3")
                           .arg(name, device.isEmpty() ? QStringLiteral("-") : device,
                                present ? QStringLiteral("present") : QStringLiteral("absent"))
                           .toUtf8();
        }
        listing += '\n';
    }
    return listing;
}

} // namespace cli
