/*
 * Finds the system information tool through the registry and starts it as a detached process,
 * telling the operator in one message when that fails. The registered path is tried first and used
 * as it stands. Otherwise the registered folder plus the program's name is used, and only when
 * that file exists and is not hidden.
 */
#include "ui/system_info.h"

#include "ui/messages.h"
#include "ui/registry.h"

#include <QFileInfo>
#include <QProcess>
#include <exception>
#include <optional>

namespace {

bool isOrdinaryFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

// The tool's path, or nothing when it is not registered. Registry failures are thrown.
std::optional<QString> sysInfoPath(Registry &registry)
{
    QString path;
    // This path is not checked on disk; if it cannot be started, the operator gets the same
    // message.
    if (GetKeyValue(registry, Registry::kLocalMachine, kSysInfoPathKey, kSysInfoPathValue, path))
        return path;
    if (GetKeyValue(registry, Registry::kLocalMachine, kSysInfoFolderKey, kSysInfoFolderValue,
                    path)) {
        const QString program = path + QLatin1Char('/') + kSysInfoProgram;
        if (isOrdinaryFile(program))
            return program;
    }
    return std::nullopt;
}

bool launchSysInfo(Registry &registry, ProgramLauncher &launcher)
{
    try {
        const std::optional<QString> path = sysInfoPath(registry);
        return path && launcher.startDetached(*path, {});
    } catch (const std::exception &) {
        return false; // every failure ends in the one message
    }
}

} // namespace

bool DetachedLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

void StartSysInfo(Registry &registry, ProgramLauncher &launcher, QWidget *parent)
{
    if (!launchSysInfo(registry, launcher))
        MessageBox::show(
            parent, {kSysInfoUnavailable, kApplicationTitle, QMessageBox::NoIcon, QMessageBox::Ok});
}
