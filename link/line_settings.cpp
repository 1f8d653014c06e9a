/*
 * Turns a settings text into LineSettings, and refuses with the single invalidSettings error
 * anything outside the device's speeds, parities, data bits and stop bits.
 */
#include "link/line_settings.h"

#include "link/link_error.h"

#include <QList>
#include <QStringView>
#include <algorithm>

LineSettings LineSettings::parse(const QString &text)
{
    // Views into `text`: parsed at every candidate of a search, twice, so without a string each.
    const QList<QStringView> fields = QStringView(text).split(u',');
    // A trailing comma or a fifth field gives a count other than four.
    if (fields.size() != 4)
        throw LinkError::invalidSettings(text);

    LineSettings settings;
    bool ok = false;
    settings.baudRate = fields[0].toInt(&ok);
    if (!ok || std::find(kSpeeds.begin(), kSpeeds.end(), settings.baudRate) == kSpeeds.end())
        throw LinkError::invalidSettings(text);
    // The size check comes first because every string contains the empty one. Parity letters are
    // lowercase only, so "N" is refused.
    if (fields[1].size() != 1 || !QStringLiteral("neo").contains(fields[1]))
        throw LinkError::invalidSettings(text);
    settings.parity = fields[1].at(0).toLatin1();
    if (fields[2] != QLatin1String("7") && fields[2] != QLatin1String("8"))
        throw LinkError::invalidSettings(text);
    settings.dataBits = fields[2].toInt();
    if (fields[3] != QLatin1String("1") && fields[3] != QLatin1String("2"))
        throw LinkError::invalidSettings(text);
    settings.stopBits = fields[3].toInt();
    return settings;
}
