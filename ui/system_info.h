#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class Registry;

// Where the system information tool is registered: its path, or else the folder that holds it.
inline const QString kSysInfoPathKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
inline const QString kSysInfoPathValue = QStringLiteral("PATH");
inline const QString kSysInfoFolderKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
inline const QString kSysInfoFolderValue = QStringLiteral("MSINFO");
inline const QString kSysInfoProgram = QStringLiteral("MSINFO32.EXE");

inline const QString kSysInfoUnavailable =
    QStringLiteral("System Information Is Unavailable At This Time");

// Starts a program as a process of its own, without a shell and without waiting for it.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // False when the program could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

class DetachedLauncher final : public ProgramLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

// Starts the system information tool, or tells the operator that there is none; `parent` owns
// the message.
void StartSysInfo(Registry &registry, ProgramLauncher &launcher, QWidget *parent);
