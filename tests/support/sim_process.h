#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>

// varlo-sim serving one device on a pseudo-terminal or over RFC 2217 on a free loopback port,
// with its transcript (and its link) in a temporary folder; stopped with SIGTERM when it goes
// out of scope.
class SimProcess
{
public:
    // Real time is bounded only with wide margins: a start may take this long under load.
    static constexpr int kStartMs = 10000;

    enum class Transport { Pty, Rfc2217 };
    // Its standard error goes to the test's, or is kept for the test to read from process().
    enum class Log { Forwarded, Kept };

    explicit SimProcess(const QStringList &arguments = {}, Transport transport = Transport::Pty,
                        Log log = Log::Forwarded);
    ~SimProcess();

    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // What varlo-sim printed first: the device's path, or the server's rfc2217://HOST:PORT;
    // empty if it did not start.
    const QString &path() const { return m_path; }
    // The symbolic link to the device (on a pseudo-terminal).
    QString link() const { return m_dir.filePath(QStringLiteral("ttyVarlo")); }
    QString transcript() const { return m_dir.filePath(QStringLiteral("transcript.jsonl")); }
    QString dir() const { return m_dir.path(); }
    QProcess &process() { return m_process; }

    // Sends `signal` and waits: whether the program then ended by itself with status 0.
    bool stop(int signal = SIGTERM);

    // The stty words for the line a plain serial script's search leaves: 38400 bit/s, 8 data
    // bits, 2 stop bits, raw, no hang-up on close.
    static inline const QStringList kLineLeftByAScript{
        QStringLiteral("38400"),  QStringLiteral("cs8"),    QStringLiteral("cstopb"),
        QStringLiteral("clocal"), QStringLiteral("-hupcl"), QStringLiteral("raw"),
        QStringLiteral("-echo")};

    // Sets the device's line with stty, as another program could have left it (such as
    // kLineLeftByAScript): whether stty did.
    bool leaveLineAs(const QStringList &sttyArguments) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_path;
};
