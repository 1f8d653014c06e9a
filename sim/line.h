#pragma once

#include <QString>
#include <optional>

namespace sim {

// Line settings as the device's own serial interface knows them.
struct Line
{
    int speed = 9600;
    char parity = 'n'; // 'n', 'e' or 'o'; a host's port may also run 'm' (mark) or 's' (space)
    int dataBits = 8;
    int stopBits = 1;

    // A text such as "9600,n,8,1": one of the device's six speeds, n/e/o, 7 or 8, 1 or 2. Any
    // combination a port can run is taken (8,e too); heldByDevice() tells the device's own.
    static std::optional<Line> fromText(const QString &text);
    QString text() const;

    // The device runs 8 data bits without parity, or 7 with even or odd parity.
    bool heldByDevice() const;

    // Start bit, data bits, the parity bit if any, stop bits.
    int bitsPerByte() const;
    double byteSeconds() const { return double(bitsPerByte()) / speed; }

    friend bool operator==(const Line &, const Line &) = default;
};

// The six speeds in the order of the device's speed codes 0 to 5. The host keeps its own list;
// sharing it would let a mistake in one pass unnoticed by the other.
inline constexpr int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400};

} // namespace sim
