#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One byte of a wire transcript (one JSON object a line): when it went, which way, at what
// settings, and on which port when several share the file.
struct TranscriptEntry
{
    double t = 0;
    bool fromHost = false;
    char byte = 0;
    QString settings;
    QString port;
};

// The entries of a transcript held in memory, in order.
QList<TranscriptEntry> parseTranscript(const QByteArray &jsonLines);

// The entries of the transcript at `path`, in order; none when it cannot be read. A line that is
// not a JSON object reads as an entry with no fields.
QList<TranscriptEntry> readTranscript(const QString &path);

// What went each way, in order, with the settings each byte went at.
struct Traffic
{
    QByteArray host;
    QByteArray device;
    QStringList hostSettings;
    QStringList deviceSettings;
};

// The traffic of `entries`; only of those on `port` when one is given (an empty name for the
// entries that name no port).
Traffic trafficOf(const QList<TranscriptEntry> &entries,
                  const std::optional<QString> &port = std::nullopt);
