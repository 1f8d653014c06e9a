/*
 * Starts varlo-sim as a child process, pointed either at a link in the temporary folder or at a
 * loopback RFC 2217 listener on port 0, and keeps the first line it prints as the path. The
 * destructor and stop() end that same process. leaveLineAs runs stty on the path, so it is only of
 * use after a start that printed one.
 */
#include "tests/support/sim_process.h"

#include "tests/support/stop_process.h"

#include <sys/types.h>

SimProcess::SimProcess(const QStringList &arguments, Transport transport, Log log)
{
    // Forwarded passes the child's standard error to the test's; Kept keeps it apart for the test
    // to read from process().
    m_process.setProcessChannelMode(log == Log::Forwarded ? QProcess::ForwardedErrorChannel
                                                          : QProcess::SeparateChannels);
    const QStringList where =
        transport == Transport::Pty
            ? QStringList{QStringLiteral("--link"), link()}
            : QStringList{QStringLiteral("--listen"), QStringLiteral("rfc2217://127.0.0.1:0")};
    m_process.start(QStringLiteral(VARLO_SIM_PATH),
                    where + QStringList{QStringLiteral("--transcript"), transcript()} + arguments);
    // Waits in slices of kStartMs until a whole line is there; a wait that fails returns with
    // m_path left empty, which path() reports as no start.
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(kStartMs))
            return;
    m_path = QString::fromLocal8Bit(m_process.readLine().trimmed());
}

SimProcess::~SimProcess()
{
    stopProcess(m_process, kStartMs);
}

// True only if, within kStartMs of the signal, the program ended normally with code 0; a crash or
// any other code gives false.
bool SimProcess::stop(int signal)
{
    ::kill(pid_t(m_process.processId()), signal);
    return m_process.waitForFinished(kStartMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

bool SimProcess::leaveLineAs(const QStringList &sttyArguments) const
{
    return QProcess::execute(QStringLiteral("stty"),
                             QStringList{QStringLiteral("-F"), m_path} + sttyArguments) == 0;
}
