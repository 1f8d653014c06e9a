#pragma once

#include <QIcon>

// The maker's logo: the main window's icon and picture, and the About box's picture.
QIcon logoIcon();
// The wait window's icon.
QIcon magnifierIcon();
