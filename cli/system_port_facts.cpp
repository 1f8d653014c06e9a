/*
 * Collects facts about the serial ports: Qt's port list with each port's by-id link, the consoles
 * the kernel writes to, and whether a device is free. access() runs the checks that leave the
 * device alone before the one that opens it. The paths read here are built on the three roots;
 * device paths are used exactly as Qt or the caller gives them.
 */
#include "cli/system_port_facts.h"

#include "link/posix/port_lock.h"
#include "link/system/system_port_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

SystemPortFacts::SystemPortFacts(QString devRoot, QString sysRoot, QString lockRoot)
    : m_devRoot(std::move(devRoot))
    , m_sysRoot(std::move(sysRoot))
    , m_lockRoot(std::move(lockRoot))
{}

QList<PortFacts> SystemPortFacts::serialPorts() const
{
    QList<PortFacts> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortFacts facts;
        facts.device = info.systemLocation();
        facts.byIdLink = byIdLink(facts.device);
        if (info.hasVendorIdentifier())
            facts.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            facts.productId = info.productIdentifier();
        facts.manufacturer = info.manufacturer();
        facts.product = info.description();
        facts.serialNumber = info.serialNumber();
        ports.append(facts);
    }
    return ports;
}

QStringList SystemPortFacts::consoles() const
{
    QFile active(m_sysRoot + QStringLiteral("/class/tty/console/active"));
    if (!active.open(QIODevice::ReadOnly))
        return {};
    QStringList devices;
    // The file holds names separated by white space, such as 'tty0 ttyS0'; under the default root
    // these become '/dev/tty0' and '/dev/ttyS0'. A file that cannot be read means no consoles.
    for (const QString &name :
         QString::fromLocal8Bit(active.readAll())
             .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        devices.append(m_devRoot + u'/' + name);
    return devices;
}

bool SystemPortFacts::exists(const QString &device) const
{
    return isCharacterDevice(device);
}

PortAccess SystemPortFacts::access(const QString &device) const
{
    const QByteArray path = QFile::encodeName(device);
    // access() tests the real user's rights, so a device the user may not open is reported without
    // anything opening it.
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return PortAccess::NoPermission;
    // A lock file naming a live process settles it before any open.
    if (portlock::lockFileNamesLiveProcess(m_lockRoot, device))
        return PortAccess::InUse;

    // O_NONBLOCK keeps the open from waiting on the modem lines, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
        case EBUSY: // TIOCEXCL of another opener
            return PortAccess::InUse;
        case EACCES:
        case EPERM:
            return PortAccess::NoPermission;
        default: // ENOENT, ENXIO, ENODEV, EIO: gone meanwhile, or a UART that is not there
            return PortAccess::Unknown;
        }
    }
    // Only asked, never changed: TIOCEXCL is the line's, not this descriptor's, and root opens
    // an exclusive line anyway.
    int exclusive = 0;
    bool held = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    // flock is tried only when the line is not exclusive. EWOULDBLOCK means another descriptor
    // holds the lock; any other failure counts as free.
    if (!held && flock(fd, LOCK_EX | LOCK_NB) != 0)
        held = errno == EWOULDBLOCK;
    close(fd); // and with it our flock, if we got it
    return held ? PortAccess::InUse : PortAccess::Free;
}

QString SystemPortFacts::byIdLink(const QString &device) const
{
    const QDir byId(m_devRoot + QStringLiteral("/serial/by-id"));
    // Both sides are resolved to canonical paths, so a device given through a link still matches
    // its own link. The Name sort decides which link is returned when several point to one device.
    const QString target = QFileInfo(device).canonicalFilePath();
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.filePath();
    return QString();
}

} // namespace cli
