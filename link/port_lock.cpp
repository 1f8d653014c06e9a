#include "port_lock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace portlock {

bool lockFileNamesLiveProcess(const QString &lockDirectory, const QString &devicePath)
{
    QFile file(lockDirectory + QStringLiteral("/LCK..") + QFileInfo(devicePath).fileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression firstNumber(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = firstNumber.match(QString::fromLatin1(file.read(128)));
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qlonglong pid = match.captured().toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT_MAX)
        return false;
    // EPERM: the process exists but belongs to another user.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

namespace {

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool isPseudoTerminal(int fd)
{
    struct stat info
    {};
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
           major(info.st_rdev) <= 143;
}

} // namespace

Exclusive takeExclusive(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Exclusive::HeldElsewhere : Exclusive::Failed;
    // A pseudo-terminal lives as long as its master side, and TIOCEXCL with it: a holder killed
    // before it could lift the flag would leave every later unprivileged opener refused with
    // EBUSY. There the flock, which dies with its holder, is the whole hold.
    if (!isPseudoTerminal(fd) && ioctl(fd, TIOCEXCL) != 0)
        return Exclusive::Failed;
    return Exclusive::Taken;
}

void releaseExclusive(int fd)
{
    if (!isPseudoTerminal(fd))
        ioctl(fd, TIOCNXCL);
}

} // namespace portlock
