#include "tests/ops/fault_matrix_probes.h"

#include "tests/support/transcript_reader.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace matrix {

namespace {

constexpr int kEnq = 0x05;
constexpr int kAck = 0x06;

QString linkTarget(const QString &path)
{
    char target[4096];
    const ssize_t length = readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
}

} // namespace

void DeadlinePump::arm(double seconds)
{
    m_limit = seconds;
    m_deadline = m_now() + seconds;
}

void DeadlinePump::processEvents()
{
    m_inner.processEvents();
    if (m_now() > m_deadline)
        throw Overrun{m_limit};
}

int descriptorsTo(const QString &devicePath)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = linkTarget(fds.filePath(fd));
        // A device that has gone away reads as "/dev/pts/7 (deleted)".
        if (target == devicePath || target.startsWith(devicePath + QLatin1Char(' ')))
            ++count;
    }
    return count;
}

bool transcriptShowsStoredWord(const QString &transcriptPath)
{
    int lastHostByte = -1;
    for (const TranscriptEntry &entry : readTranscript(transcriptPath)) {
        if (entry.fromHost)
            lastHostByte = entry.byte;
        else if (entry.byte == kAck && lastHostByte == kEnq)
            return true;
    }
    return false;
}

FilesAsNobody::FilesAsNobody()
{
    const passwd *nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    // Per thread, and undone by setting them back: the rest of the process keeps its identity.
    m_gid = gid_t(setfsgid(gid));
    m_uid = uid_t(setfsuid(uid));
    // An identity that cannot be changed is reported back unchanged by these calls.
    m_active = uid_t(setfsuid(uid_t(-1))) == uid && gid_t(setfsgid(gid_t(-1))) == gid;
}

FilesAsNobody::~FilesAsNobody()
{
    setfsuid(m_uid);
    setfsgid(m_gid);
}

} // namespace matrix
