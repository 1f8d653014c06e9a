#include "link/posix/port_lock.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace portlock {

namespace {

// The first run of decimal digits in `text` as a process id, or 0 when there is none or it
// cannot be one.
pid_t firstNumber(const char *text, ssize_t size)
{
    const char *end = text + size;
    const char *digit = std::find_if(text, end, [](char c) { return c >= '0' && c <= '9'; });
    long long value = 0;
    for (; digit != end && *digit >= '0' && *digit <= '9'; ++digit) {
        value = value * 10 + (*digit - '0');
        if (value > INT_MAX)
            return 0;
    }
    return pid_t(value);
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool isPseudoTerminal(int fd)
{
    struct stat info
    {};
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
           major(info.st_rdev) <= 143;
}

} // namespace

bool lockFileNamesLiveProcess(const QString &lockDirectory, const QString &devicePath)
{
    // Asked before every opening of a device: plain system calls, no regular expression.
    const QString name = devicePath.mid(devicePath.lastIndexOf(u'/') + 1);
    const QByteArray path = QFile::encodeName(lockDirectory + QStringLiteral("/LCK..") + name);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128];
    ssize_t size = 0;
    while (size < ssize_t(sizeof text)) {
        const ssize_t n = ::read(fd, text + size, sizeof text - size_t(size));
        if (n > 0)
            size += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    ::close(fd);
    const pid_t pid = firstNumber(text, size);
    if (pid <= 0)
        return false;
    // EPERM: the process exists but belongs to another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

Exclusive takeExclusive(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Exclusive::HeldElsewhere : Exclusive::Failed;
    // A pseudo-terminal lives as long as its master side, and TIOCEXCL with it: a holder killed
    // before it could lift the flag would leave every later unprivileged opener refused with
    // EBUSY. There the flock, which dies with its holder, is the whole hold.
    if (isPseudoTerminal(fd))
        return Exclusive::TakenByFlockAlone;
    return ioctl(fd, TIOCEXCL) == 0 ? Exclusive::Taken : Exclusive::Failed;
}

void releaseExclusive(int fd, Exclusive taken)
{
    if (taken == Exclusive::Taken)
        ioctl(fd, TIOCNXCL);
}

} // namespace portlock
