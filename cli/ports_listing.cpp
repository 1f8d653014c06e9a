/*
 * Builds the rows of the ports listing: the four slots first, then each other serial port the
 * facts source knows that no slot names, each with presence, whether it is the console, and
 * access. portsListing renders the rows as tab-separated text or JSON lines; allPorts picks from
 * them what --all works on and what it only reports.
 */
#include "cli/ports_listing.h"

#include "cli/port_identity.h"
#include "link/port_directory.h"
#include "link/rfc2217/rfc2217_address.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace cli {

namespace {

QString hex(const std::optional<quint16> &id)
{
    // Four lowercase hex digits: 0x403 gives "0403"; unset gives empty.
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

QString accessText(const ListedPort &port)
{
    // An absent port gets no access text, shown as "-" or null.
    if (!port.present)
        return QString();
    if (port.network)
        return QStringLiteral("network");
    if (port.console)
        return QStringLiteral("console");
    switch (port.access) {
    case PortAccess::NoPermission:
        return QStringLiteral("no permission");
    case PortAccess::InUse:
        return QStringLiteral("in use");
    case PortAccess::Free:
        return QStringLiteral("free");
    case PortAccess::Unknown:
        break;
    }
    return QString();
}

// The port's facts, its presence and who may use it, for a device `facts.device`.
ListedPort describe(const QString &name, const PortFacts &facts, const QStringList &consoles,
                    const PortFactsSource &source)
{
    ListedPort port{name, facts};
    // A slot that names nothing: not present, not the console, access Unknown.
    if (facts.device.isEmpty())
        return port;
    port.present = source.exists(facts.device);
    // `consoles` is already canonical, so a link to the console is caught too.
    port.console = consoles.contains(canonicalDevice(facts.device));
    // The console is not opened to find out who holds it.
    if (port.present && !port.console)
        port.access = source.access(facts.device);
    return port;
}

} // namespace

QList<ListedPort> listPorts(const PortDirectory &comPorts, const PortFactsSource &source)
{
    const QList<PortFacts> known = source.serialPorts();
    QStringList consoles;
    // Canonical here so each describe call compares canonical with canonical.
    for (const QString &console : source.consoles())
        consoles.append(canonicalDevice(console));

    QList<ListedPort> ports;
    QStringList slotDevices;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const QString name = QStringLiteral("COM%1").arg(slot);
        const QString device = comPorts.deviceName(slot);
        const QString identity = canonicalDevice(device);
        // Appended even when empty, so slotDevices holds one entry per slot.
        slotDevices.append(identity);
        PortFacts facts;
        if (isRfc2217Address(device)) {
            facts.device = device;
            ListedPort port{name, facts};
            // Present when its host resolves; nothing more is known before a connection.
            port.network = true;
            // Decided by the directory, not by the facts source.
            port.present = comPorts.isPresent(slot);
            ports.append(port);
            continue;
        }
        // What udev says of the device the slot names, under the name the slot gives it (a
        // by-id link stays a by-id link).
        const auto udev = std::find_if(known.begin(), known.end(), [&](const PortFacts &each) {
            // The empty check keeps an empty slot from matching a known port.
            return !device.isEmpty() && canonicalDevice(each.device) == identity;
        });
        if (udev != known.end())
            facts = *udev;
        // The slot's own name is kept over udev's: a by-id link stays a by-id link.
        facts.device = device;
        ports.append(describe(name, facts, consoles, source));
    }
    // Ports a slot already names are not listed twice.
    for (const PortFacts &facts : known)
        if (!slotDevices.contains(canonicalDevice(facts.device))) {
            ListedPort port = describe(facts.device, facts, consoles, source);
            // Slots are always listed; other ports only when present.
            if (port.present)
                ports.append(port);
        }
    return ports;
}

QByteArray portsListing(const QList<ListedPort> &ports, bool json)
{
    QByteArray listing;
    for (const ListedPort &port : ports) {
        const PortFacts &facts = port.facts;
        if (json) {
            const auto text = [](const QString &value) {
                // Empty strings become JSON null.
                return value.isEmpty() ? QJsonValue() : QJsonValue(value);
            };
            const QJsonObject object{
                {QStringLiteral("port"), port.name},
                {QStringLiteral("device"), text(facts.device)},
                {QStringLiteral("by_id"), text(facts.byIdLink)},
                {QStringLiteral("vendor_id"), text(hex(facts.vendorId))},
                {QStringLiteral("product_id"), text(hex(facts.productId))},
                {QStringLiteral("manufacturer"), text(facts.manufacturer)},
                {QStringLiteral("product"), text(facts.product)},
                {QStringLiteral("serial_number"), text(facts.serialNumber)},
                {QStringLiteral("present"), port.present},
                {QStringLiteral("access"), text(accessText(port))},
            };
            listing += QJsonDocument(object).toJson(QJsonDocument::Compact);
        } else {
            // Vendor then product, e.g. "0403:6001"; with only the vendor known, "0403:".
            const QString usb = facts.vendorId || facts.productId
                                    ? hex(facts.vendorId) + u':' + hex(facts.productId)
                                    : QString();
            QStringList fields{port.name,
                               facts.device,
                               facts.byIdLink,
                               usb,
                               facts.manufacturer,
                               facts.product,
                               facts.serialNumber,
                               port.present ? QStringLiteral("present") : QStringLiteral("absent"),
                               accessText(port)};
            for (QString &field : fields) {
                // A tab or line feed inside a field would shift every column after it.
                field.replace(u'\t', u' ').replace(u'\n', u' ');
                // "-" keeps every line at nine columns when fields are empty.
                if (field.isEmpty())
                    field = QStringLiteral("-");
            }
            listing += fields.join(u'\t').toUtf8();
        }
        // A line feed follows each row in either form.
        listing += '\n';
    }
    return listing;
}

AllPorts allPorts(const QList<ListedPort> &ports)
{
    AllPorts all;
    for (const ListedPort &port : ports) {
        // Absent ports and the console are never worked on.
        if (!port.present || port.console)
            continue;
        // The name is a slot or a device path, and so always a target.
        const PortTarget target = std::get<PortTarget>(parsePortTarget(port.name));
        (port.access == PortAccess::InUse ? all.held : all.work).append({port.name, target});
        all.order.append(port.name);
    }
    return all;
}

} // namespace cli
