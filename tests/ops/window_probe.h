#pragma once

#include <QStringList>

class QRadioButton;
class frmNorvo;

// What a test reads off the main window, by the controls' names.
namespace probe {

QRadioButton *option(const frmNorvo &window, const char *name);
// The names of the selected parameter and protocol options, in the window's order.
QStringList selectedOptions(const frmNorvo &window);
QString panel(const frmNorvo &window, int number);
// Whether the window, a control or a menu entry of that name takes input.
bool enabled(const frmNorvo &window, const char *objectName);

} // namespace probe
