/*
 * TranscribingPort records every byte that passes through a wrapped port, with a time and the
 * settings in force at that moment. takeLines turns the record into JSON lines and empties it.
 * TranscriptFile::append writes such lines under a mutex, so lines from different threads do not
 * interleave. A received byte is timed at the first inBufferCount that saw it, not at the moment
 * input() takes it.
 */
#include "cli/transcript.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

void TranscriptFile::append(const QByteArray &lines)
{
    const std::lock_guard lock(m_mutex);
    // A short or failed write clears m_whole for good; later lines are still written.
    if (m_file.write(lines) != lines.size())
        m_whole = false;
}

bool TranscriptFile::whole() const
{
    const std::lock_guard lock(m_mutex);
    return m_whole;
}

TranscribingPort::TranscribingPort(std::unique_ptr<SerialPort> inner, const Stopwatch &stopwatch,
                                   QString portName)
    : m_inner(std::move(inner))
    , m_stopwatch(stopwatch)
    , m_portName(std::move(portName))
{}

QByteArray TranscribingPort::takeLines()
{
    QByteArray lines;
    for (const Byte &byte : std::as_const(m_bytes)) {
        QJsonObject object{
            {QStringLiteral("t"), byte.at},
            {QStringLiteral("from"),
             byte.fromHost ? QStringLiteral("host") : QStringLiteral("device")},
            {QStringLiteral("byte"), int(byte.value)},
            {QStringLiteral("settings"), byte.settings},
        };
        if (!m_portName.isEmpty())
            object.insert(QStringLiteral("port"), m_portName);
        lines += QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }
    m_bytes.clear();
    return lines;
}

void TranscribingPort::setPortOpen(bool open)
{
    m_inner->setPortOpen(open);
    // What was waiting went with the line.
    m_arrivals.clear();
}

void TranscribingPort::setOutput(const QByteArray &bytes)
{
    // The time and settings are taken before the write, as they stood when the bytes went out.
    const double at = m_stopwatch.elapsed();
    const QString settings = m_inner->settings();
    m_inner->setOutput(bytes);
    for (const char byte : bytes)
        m_bytes.append({at, true, quint8(byte), settings});
}

int TranscribingPort::inBufferCount()
{
    const int count = m_inner->inBufferCount();
    // Only new bytes get the current time: counts of 2 and then 5 keep the first two times and add
    // three new ones.
    if (count > m_arrivals.size())
        m_arrivals.insert(m_arrivals.size(), count - m_arrivals.size(), m_stopwatch.elapsed());
    return count;
}

QByteArray TranscribingPort::input()
{
    // This gives any bytes that arrived since the last count a time before they are taken.
    inBufferCount(); // bytes nobody counted yet arrived by now
    const QByteArray bytes = m_inner->input();
    const QString settings = m_inner->settings();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        m_bytes.append({i < m_arrivals.size() ? m_arrivals.at(i) : m_stopwatch.elapsed(), false,
                        quint8(bytes.at(i)), settings});
    m_arrivals.clear();
    return bytes;
}

} // namespace cli
