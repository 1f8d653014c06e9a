#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

// The windows are laid out in twips (1/1440 inch): 15 twips make one logical pixel, and Qt's
// high-dpi scaling turns logical pixels into device pixels.
constexpr int twips(int value)
{
    return (value + 7) / 15;
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}

// The twips layouts were drawn for an 8-point text of Arial's widths; the common sans-serif
// faces run wider and would not fit the captions into their frames.
inline void useFormFont(QWidget *window)
{
    QFont font = window->font();
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), font.family()});
    font.setPointSize(8);
    window->setFont(font);
}
