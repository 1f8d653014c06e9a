#pragma once

#include <QProcess>

// Ends a helper program the way a user would (SIGTERM), and for good if it does not listen.
inline void stopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs))
        process.kill();
    process.waitForFinished();
}
