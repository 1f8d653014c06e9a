#include "sim_process.h"

SimProcess::SimProcess(const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VARLO_SIM_PATH),
                    QStringList{QStringLiteral("--link"), link(), QStringLiteral("--transcript"),
                                transcript()} +
                        arguments);
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(kStartMs))
            return;
    m_path = QString::fromLocal8Bit(m_process.readLine().trimmed());
}

SimProcess::~SimProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStartMs))
        m_process.kill();
    m_process.waitForFinished();
}
