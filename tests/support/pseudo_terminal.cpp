/*
 * Opens a raw pseudo-terminal pair for tests, writes to its master end as the device, and can keep
 * the slave open so that host closes do not hang the line up.
 */
#include "tests/support/pseudo_terminal.h"

#include "link/link_error.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
    : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
{
    termios raw{};
    const char *slave = nullptr;
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        (slave = ptsname(m_master)) == nullptr || tcgetattr(m_master, &raw) != 0) {
        // errno is saved first, since closeMaster's close may change it.
        const int error = errno;
        closeMaster();
        throw LinkError(LinkError::kIoFailure,
                        QStringLiteral("Não foi possível criar um pseudoterminal: %1.")
                            .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    m_slavePath = QString::fromLocal8Bit(slave);
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);
}

PseudoTerminal::~PseudoTerminal()
{
    if (m_heldSlave >= 0)
        ::close(m_heldSlave);
    closeMaster();
}

termios PseudoTerminal::lineTermios() const
{
    termios line{};
    if (tcgetattr(m_master, &line) != 0)
        throw LinkError(LinkError::kIoFailure,
                        QStringLiteral("Não foi possível ler a linha do pseudoterminal: %1.")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return line;
}

bool PseudoTerminal::writeAll(const QByteArray &bytes) const
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written =
            ::write(m_master, bytes.constData() + sent, size_t(bytes.size() - sent));
        // An interrupted write is retried, a short write continues from where it stopped, and 0 or
        // any other error returns false.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        sent += written;
    }
    return true;
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Reset to -1 so that a second call, or the destructor after an explicit close, closes nothing
    // twice.
    m_master = -1;
}

void PseudoTerminal::holdSlave()
{
    if (m_heldSlave < 0)
        m_heldSlave = ::open(QFile::encodeName(m_slavePath).constData(), O_RDWR | O_NOCTTY);
}
