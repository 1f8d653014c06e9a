#pragma once

#include "link/virtual_clock.h"
#include "tests/support/scripted_port.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QWidget>
#include <memory>

// A main window on a scripted port, and the port it owns.
struct WindowFixture
{
    VirtualClock clock;
    frmNorvo window{std::make_unique<ScriptedPort>(clock)};
    ScriptedPort &port = static_cast<ScriptedPort &>(window.serialPort());
    int terminations = 0;

    WindowFixture()
    {
        window.setTerminate([this] { ++terminations; });
    }

    template <typename T = QWidget> T *child(const QString &name) const
    {
        return window.findChild<T *>(name);
    }
    QAction *action(const QString &name) const { return window.findChild<QAction *>(name); }
};

// The open top-level windows with this object name.
inline QWidgetList topLevels(const QString &name)
{
    QWidgetList found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            found.append(widget);
    return found;
}
