#include "tests/support/transcript_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

QList<TranscriptEntry> parseTranscript(const QByteArray &jsonLines)
{
    QList<TranscriptEntry> entries;
    for (const QByteArray &line : jsonLines.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        entries.append({object.value(QLatin1String("t")).toDouble(),
                        object.value(QLatin1String("from")).toString() == QLatin1String("host"),
                        char(object.value(QLatin1String("byte")).toInt()),
                        object.value(QLatin1String("settings")).toString(),
                        object.value(QLatin1String("port")).toString()});
    }
    return entries;
}

QList<TranscriptEntry> readTranscript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseTranscript(file.readAll());
}
