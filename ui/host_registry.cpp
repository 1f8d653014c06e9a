/*
 * Presents the host as a registry with one key under the local-machine root, whose one value names
 * the first listed system-information program found on PATH. The value is returned as local 8-bit
 * bytes with a trailing NUL, as a stored string would be.
 */
#include "ui/host_registry.h"

#include "ui/system_info.h"

#include <QFile>
#include <QStandardPaths>

const QStringList HostRegistry::kSystemInfoPrograms = {
    QStringLiteral("hardinfo"),
    QStringLiteral("kinfocenter"),
    QStringLiteral("gnome-system-monitor"),
};

HostRegistry::HostRegistry(QStringList programs)
    : m_programs(std::move(programs))
{}

std::optional<Registry::Handle> HostRegistry::openKey(Handle root, const QString &name)
{
    if (root == kLocalMachine && name.compare(kSysInfoPathKey, Qt::CaseInsensitive) == 0)
        return kSysInfoKey;
    return std::nullopt;
}

std::optional<Registry::Value> HostRegistry::queryValue(Handle key, const QString &name)
{
    if (key != kSysInfoKey || name.compare(kSysInfoPathValue, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The search runs on each query, in list order, so the earliest installed candidate wins.
    for (const QString &program : m_programs) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return Value{kString, QFile::encodeName(path) + '\0'};
    }
    return std::nullopt;
}
