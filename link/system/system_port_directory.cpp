#include "link/system/system_port_directory.h"

#include "link/rfc2217/rfc2217_address.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <sys/stat.h>

bool isCharacterDevice(const QString &path)
{
    struct stat info
    {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

namespace {

// The number after `prefix` in a device name such as ttyUSB12, or -1 when there is none.
int deviceNumber(const QString &name, const QString &prefix)
{
    const QString digits = name.mid(prefix.size());
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : -1;
}

} // namespace

SystemPortDirectory::SystemPortDirectory(QProcessEnvironment environment, QString devRoot,
                                         QString sysRoot)
    : m_devRoot(std::move(devRoot))
    , m_sysRoot(std::move(sysRoot))
{
    // Read once: QProcessEnvironment is not safe to read from several threads at a time.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const QString variable = QStringLiteral("VARLO_COM%1").arg(slot);
        // Set but empty still names the slots: that one names no port, and discovery stays off.
        m_slotsNamed = m_slotsNamed || environment.contains(variable);
        m_named.append(environment.value(variable));
    }
}

QString SystemPortDirectory::deviceName(int commPort) const
{
    if (commPort < 1 || commPort > kSlotCount)
        return {};
    return namedPorts().at(commPort - 1);
}

bool SystemPortDirectory::isPresent(int commPort) const
{
    const QString name = deviceName(commPort);
    // A network slot is there when its host resolves: connecting belongs to the open.
    if (isRfc2217Address(name))
        return rfc2217AddressResolves(name);
    return !name.isEmpty() && isCharacterDevice(name);
}

QStringList SystemPortDirectory::namedPorts() const
{
    if (m_slotsNamed)
        return m_named;

    QStringList found = discoveredPorts();
    found.resize(kSlotCount);
    return found;
}

QStringList SystemPortDirectory::discoveredPorts() const
{
    QStringList found;
    for (const QString &name : numberedDevices(QStringLiteral("ttyS"))) {
        if (isRealUart(name))
            found.append(m_devRoot + u'/' + name);
    }
    for (const QString &prefix : {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM")}) {
        for (const QString &name : numberedDevices(prefix))
            found.append(m_devRoot + u'/' + name);
    }
    return found;
}

// Character devices named `prefix` and a number, in the order of their numbers.
QStringList SystemPortDirectory::numberedDevices(const QString &prefix) const
{
    QList<std::pair<int, QString>> numbered;
    const QStringList names = QDir(m_devRoot).entryList({prefix + u'*'}, QDir::System);
    for (const QString &name : names) {
        const int number = deviceNumber(name, prefix);
        if (number >= 0 && isCharacterDevice(m_devRoot + u'/' + name))
            numbered.append({number, name});
    }
    std::sort(numbered.begin(), numbered.end());
    QStringList sorted;
    for (const auto &entry : numbered)
        sorted.append(entry.second);
    return sorted;
}

// The kernel makes a ttyS node for every possible UART; only those with a known type exist.
bool SystemPortDirectory::isRealUart(const QString &name) const
{
    QFile type(m_sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int uartType = type.readAll().trimmed().toInt(&ok);
    return ok && uartType != 0;
}
