#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// varlo-sim serving one device on a pseudo-terminal, with its link and transcript in a
// temporary folder; stopped with SIGTERM when it goes out of scope.
class SimProcess
{
public:
    // Real time is bounded only with wide margins: a start may take this long under load.
    static constexpr int kStartMs = 10000;

    explicit SimProcess(const QStringList &arguments = {});
    ~SimProcess();

    // The device's path once varlo-sim has printed it; empty if it did not start.
    const QString &path() const { return m_path; }
    QString link() const { return m_dir.filePath(QStringLiteral("ttyVarlo")); }
    QString transcript() const { return m_dir.filePath(QStringLiteral("transcript.jsonl")); }
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_path;
};
