/*
 * Builds the program's icons from resource images named by picture and pixel size, adding each
 * size as its own file so Qt can pick the one that fits.
 */
#include "ui/images.h"

#include <QString>

namespace {

QIcon iconFrom(const QString &name, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes)
        icon.addFile(QStringLiteral(":/images/%1-%2.png").arg(name).arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon logoIcon()
{
    return iconFrom(QStringLiteral("logo"), {32, 48});
}

QIcon magnifierIcon()
{
    return iconFrom(QStringLiteral("magnifier"), {16, 32});
}
