/*
 * Parses a --port argument: COM1 to COM4 in any case become slots, a text starting with rfc2217:
 * must be a valid address, and anything else is taken as a device path. The error is returned as
 * the variant's string.
 */
#include "cli/port_target.h"

#include "link/port_directory.h"
#include "link/rfc2217/rfc2217_address.h"

#include <QRegularExpression>

namespace cli {

std::variant<PortTarget, QString> parsePortTarget(const QString &argument)
{
    if (argument.isEmpty())
        return QStringLiteral("--port needs a slot (COM1 to COM4), a device path or an address");

    // "com2" gives slot 2; "COM0" and "COM5" match but are rejected below.
    const QRegularExpression slotName(QStringLiteral("^COM(\\d+)$"),
                                      QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch slot = slotName.match(argument); slot.hasMatch()) {
        const int number = slot.captured(1).toInt();
        if (number < 1 || number > kSlotCount)
            return QStringLiteral("--port '%1': the slots are COM1 to COM4").arg(argument);
        return PortTarget{number, QString()};
    }
    // Only a text starting with rfc2217: that is not a valid address is rejected.
    if (argument.startsWith(QLatin1String("rfc2217:"), Qt::CaseInsensitive) &&
        !isRfc2217Address(argument))
        return QStringLiteral("--port '%1': a network port is written rfc2217://HOST:PORT")
            .arg(argument);
    // Slot 1 matches the directory PortJob builds for a device path, which names only COM1.
    return PortTarget{1, argument};
}

} // namespace cli
