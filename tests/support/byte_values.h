#pragma once

#include <QByteArray>

// Every byte value once, 0x00 to 0xFF in order: what a link must carry unchanged.
inline QByteArray allByteValues()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int value = 0; value < 256; ++value)
        bytes[value] = char(value);
    return bytes;
}
