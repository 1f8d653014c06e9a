#pragma once

#include "sim/line.h"

#include <QtGlobal>
#include <optional>

namespace sim {

// The configuration word the device keeps: the format byte and the speed byte.
// Format byte: bit 3 set = 7 data bits, bit 2 set = 2 stop bits, bit 1 = odd parity with 7 data
// bits (always set with 8), bit 0 set = STX framing of the data output. Speed byte: 0x08 | code.
struct Word
{
    quint8 format = 0x02;
    quint8 speed = 0x0B;

    static Word forLine(const Line &line, bool stxProtocol);
    // The word of a write frame if the device can hold it: format 0x00 to 0x0F, speed 0x08 to
    // 0x0D, and with 8 data bits the parity bit set, since the device has no 8-bit parity mode.
    static std::optional<Word> held(quint8 format, quint8 speed);

    Line line() const;
    bool stxProtocol() const { return format & 0x01; }

    friend bool operator==(const Word &, const Word &) = default;
};

} // namespace sim
