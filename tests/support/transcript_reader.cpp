/*
 * Turns a transcript of one JSON object a line into TranscriptEntry values, and sorts those by
 * direction. readTranscript loads a file and hands its bytes to parseTranscript; trafficOf works
 * on the list that results.
 */
#include "tests/support/transcript_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

QList<TranscriptEntry> parseTranscript(const QByteArray &jsonLines)
{
    QList<TranscriptEntry> entries;
    for (const QByteArray &line : jsonLines.split('\n')) {
        // A trailing newline leaves an empty last piece, skipped here like any blank line.
        if (line.isEmpty())
            continue;
        // A line that does not parse gives an empty object, so each field takes its default.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Only "from" equal to "host" counts as the host; any other value, or none, counts as the
        // device.
        entries.append({object.value(QLatin1String("t")).toDouble(),
                        object.value(QLatin1String("from")).toString() == QLatin1String("host"),
                        char(object.value(QLatin1String("byte")).toInt()),
                        object.value(QLatin1String("settings")).toString(),
                        object.value(QLatin1String("port")).toString()});
    }
    return entries;
}

Traffic trafficOf(const QList<TranscriptEntry> &entries, const std::optional<QString> &port)
{
    Traffic traffic;
    for (const TranscriptEntry &entry : entries) {
        // A missing "port" reads as an empty string, so an empty name picks the entries that named
        // none.
        if (port && entry.port != *port)
            continue;
        (entry.fromHost ? traffic.host : traffic.device).append(entry.byte);
        (entry.fromHost ? traffic.hostSettings : traffic.deviceSettings) << entry.settings;
    }
    return traffic;
}

QList<TranscriptEntry> readTranscript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseTranscript(file.readAll());
}
