/*
 * Gives tests a read-out of the main window's controls, found by object name: a radio button, the
 * selected options, a status bar panel's text, or whether a window, menu entry or control takes
 * input.
 */
#include "tests/ops/window_probe.h"

#include "tests/support/recording_view.h"
#include "ui/main_window.h"

#include <QAction>
#include <QLabel>
#include <QRadioButton>

namespace probe {

QRadioButton *option(const frmNorvo &window, const char *name)
{
    return window.findChild<QRadioButton *>(QLatin1String(name));
}

QStringList selectedOptions(const frmNorvo &window)
{
    QStringList names;
    // Walks each option index from 0 through ProtocolCr, so the list follows the enum's numbering.
    for (int i = 0; i <= int(ops::Option::ProtocolCr); ++i)
        if (window.isSelected(ops::Option(i)))
            names.append(optionName(ops::Option(i)));
    return names;
}

QString panel(const frmNorvo &window, int number)
{
    return window.findChild<QLabel *>(QStringLiteral("StatusBarPanel%1").arg(number))->text();
}

bool enabled(const frmNorvo &window, const char *objectName)
{
    // The window itself is matched first, then actions before widgets, because a menu entry is a
    // QAction and not a QWidget.
    if (window.objectName() == QLatin1String(objectName))
        return window.isEnabled();
    if (auto *action = window.findChild<QAction *>(QLatin1String(objectName)))
        return action->isEnabled();
    return window.findChild<QWidget *>(QLatin1String(objectName))->isEnabled();
}

} // namespace probe
