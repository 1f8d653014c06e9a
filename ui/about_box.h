#pragma once

#include <QDialog>

class ProgramLauncher;
class Registry;

// "Sobre...": names the application and its maker and starts the system information tool.
// Modeless; OK, Enter and Escape close and destroy it.
class frmSobre final : public QDialog
{
    Q_OBJECT
public:
    frmSobre(Registry &registry, ProgramLauncher &launcher);

private:
    Registry &m_registry;
    ProgramLauncher &m_launcher;
};
