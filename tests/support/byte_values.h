#pragma once

#include <QByteArray>
#include <initializer_list>

// Every byte value once, 0x00 to 0xFF in order: what a link must carry unchanged.
inline QByteArray allByteValues()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int value = 0; value < 256; ++value)
        bytes[value] = char(value);
    return bytes;
}

// Bytes written as numbers, as the Telnet tables read best: bytes({255, 251, 44}).
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}
