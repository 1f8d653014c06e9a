#include "sim/word.h"

#include <algorithm>

namespace sim {

namespace {

// The configuration word's bits as the device reads them, apart from the host's on purpose: a
// wrong bit on either side then shows up as a wrong reading instead of agreeing with itself.
constexpr quint8 kSevenBits = 0x08;
constexpr quint8 kTwoStops = 0x04;
constexpr quint8 kOdd = 0x02;
constexpr quint8 kStx = 0x01;
constexpr quint8 kSpeedMarker = 0x08;

} // namespace

Word Word::forLine(const Line &line, bool stxProtocol)
{
    Word word;
    word.format =
        quint8((line.dataBits == 7 ? kSevenBits : 0) | (line.stopBits == 2 ? kTwoStops : 0) |
               (line.parity == 'e' ? 0 : kOdd) | (stxProtocol ? kStx : 0));
    const auto code = std::find(std::begin(kSpeeds), std::end(kSpeeds), line.speed) - kSpeeds;
    word.speed = quint8(kSpeedMarker | code);
    return word;
}

std::optional<Word> Word::held(quint8 format, quint8 speed)
{
    if (format > 0x0F || speed < 0x08 || speed > 0x0D)
        return std::nullopt;
    if (!(format & kSevenBits) && !(format & kOdd))
        return std::nullopt;
    return Word{format, speed};
}

Line Word::line() const
{
    Line line;
    line.speed = kSpeeds[std::min(speed & 0x07, 5)];
    line.dataBits = format & kSevenBits ? 7 : 8;
    line.stopBits = format & kTwoStops ? 2 : 1;
    line.parity = line.dataBits == 8 ? 'n' : (format & kOdd ? 'o' : 'e');
    return line;
}

} // namespace sim
