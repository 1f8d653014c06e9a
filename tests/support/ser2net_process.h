#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// ser2net in the foreground, serving `device` over RFC 2217 on a free loopback port, with its
// configuration in a temporary folder; stopped when it goes out of scope.
class Ser2netProcess
{
public:
    // Real time is bounded only with wide margins: a start may take this long under load.
    static constexpr int kStartMs = 10000;

    explicit Ser2netProcess(const QString &device);
    ~Ser2netProcess();

    Ser2netProcess(const Ser2netProcess &) = delete;
    Ser2netProcess &operator=(const Ser2netProcess &) = delete;

    // Empty once it serves, else why not (for the test to skip with).
    QString start();
    // rfc2217://127.0.0.1:PORT
    QString address() const;

private:
    bool serves() const;

    QTemporaryDir m_dir;
    QString m_device;
    quint16 m_port;
    QProcess m_process;
};
