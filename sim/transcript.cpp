/*
 * Writes one transcript entry as a compact single-line JSON object plus a line feed, so entries
 * written one after another form JSON Lines.
 */
#include "sim/transcript.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace sim {

QByteArray TranscriptEntry::jsonLine() const
{
    const QJsonObject object{
        {QStringLiteral("t"), at},
        {QStringLiteral("from"), from == Host ? QStringLiteral("host") : QStringLiteral("device")},
        {QStringLiteral("byte"), int(byte)},
        {QStringLiteral("settings"), settings},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace sim
