#pragma once

#include <QString>
#include <array>

// The line speeds the device can use, slowest first: the order of its speed codes.
inline constexpr std::array<int, 6> kSpeeds = {1200, 2400, 4800, 9600, 19200, 38400};

// A settings text such as "9600,n,8,1" taken apart for a port backend.
struct LineSettings
{
    int baudRate = 9600;
    char parity = 'n'; // 'n', 'e' or 'o'
    int dataBits = 8;
    int stopBits = 1;

    // Raises LinkError::kSettingNotSupported for a text that is not speed,parity,data,stop with
    // one of the speeds, parities, data bits and stop bits the device can use.
    static LineSettings parse(const QString &text);
};
