/*
 * Reads and writes line settings as "speed,parity,data,stop" and derives a byte's time from them.
 * fromText() takes any combination a port can run at the device's speeds; heldByDevice() then
 * narrows it to the device's own.
 */
#include "sim/line.h"

#include <QStringList>
#include <algorithm>

namespace sim {

std::optional<Line> Line::fromText(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    Line line;
    bool ok = false;
    line.speed = fields[0].toInt(&ok);
    // "9600" passes, "9601" or "fast" fails.
    if (!ok || std::find(std::begin(kSpeeds), std::end(kSpeeds), line.speed) == std::end(kSpeeds))
        return std::nullopt;
    // The size check also rejects an empty field, which contains() would accept.
    if (fields[1].size() != 1 || !QStringLiteral("neo").contains(fields[1]))
        return std::nullopt;
    line.parity = fields[1].at(0).toLatin1();
    if (fields[2] != QLatin1String("7") && fields[2] != QLatin1String("8"))
        return std::nullopt;
    line.dataBits = fields[2].toInt();
    if (fields[3] != QLatin1String("1") && fields[3] != QLatin1String("2"))
        return std::nullopt;
    line.stopBits = fields[3].toInt();
    return line;
}

QString Line::text() const
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(speed)
        .arg(QLatin1Char(parity))
        .arg(dataBits)
        .arg(stopBits);
}

bool Line::heldByDevice() const
{
    // "9600,e,8,1" parses but is not held: 8 data bits go without parity, 7 with e or o.
    return dataBits == 8 ? parity == 'n' : parity != 'n';
}

int Line::bitsPerByte() const
{
    // 9600,n,8,1 gives 10 bits, so byteSeconds() is about 1.04 ms; 9600,e,7,2 gives 11.
    return 1 + dataBits + (parity == 'n' ? 0 : 1) + stopBits;
}

} // namespace sim
