#pragma once

#include "cli/stopwatch.h"
#include "link/serial_port.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>

class QIODevice;

namespace cli {

// The file of --transcript, shared by the ports' threads: each hands over whole lines at once.
class TranscriptFile
{
public:
    explicit TranscriptFile(QIODevice &file)
        : m_file(file)
    {}

    void append(const QByteArray &lines);
    // Whether everything handed over so far was written.
    bool whole() const;

private:
    mutable std::mutex m_mutex;
    QIODevice &m_file;
    bool m_whole = true;
};

// Passes every call on to another port and keeps every byte each way in memory, with the time
// since `stopwatch` started and the port's settings, until takeLines(). Nothing is written from
// here: a write to a file inside a wait could delay the exchange.
class TranscribingPort final : public SerialPort
{
public:
    // `portName` goes into every line when it is not empty (several ports in one file).
    TranscribingPort(std::unique_ptr<SerialPort> inner, const Stopwatch &stopwatch,
                     QString portName);

    // {"t":seconds,"from":"host"|"device","byte":85,"settings":"9600,n,8,1"} (and "port"), one
    // line per byte, for everything since the last call.
    QByteArray takeLines();

    void setCommPort(int number) override { m_inner->setCommPort(number); }
    int commPort() const override { return m_inner->commPort(); }
    void setSettings(const QString &settings) override { m_inner->setSettings(settings); }
    QString settings() const override { return m_inner->settings(); }
    bool portOpen() const override { return m_inner->portOpen(); }
    // The waits sleep on the real port's descriptor, as they would without the transcript.
    int readableDescriptor() const override { return m_inner->readableDescriptor(); }
    void setPortOpen(bool open) override;
    void setOutput(const QByteArray &bytes) override;
    int inBufferCount() override;
    QByteArray input() override;

private:
    struct Byte
    {
        double at;
        bool fromHost;
        quint8 value;
        QString settings;
    };

    std::unique_ptr<SerialPort> m_inner;
    const Stopwatch &m_stopwatch;
    QString m_portName;
    QList<Byte> m_bytes;
    // When each byte now waiting in the port was first counted: its arrival as far as the host
    // can tell.
    QList<double> m_arrivals;
};

} // namespace cli
