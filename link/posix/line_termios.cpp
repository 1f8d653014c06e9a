/*
 * Builds the termios for a line's settings and judges the device's read-back. The speed code comes
 * from a table that a static_assert checks against kSpeeds when the code is compiled.
 */
#include "link/posix/line_termios.h"

#include <algorithm>
#include <utility>

namespace linetermios {

namespace {

constexpr std::pair<int, speed_t> kSpeedCodes[] = {
    {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
};

constexpr bool hasCode(int baudRate)
{
    return std::any_of(std::begin(kSpeedCodes), std::end(kSpeedCodes),
                       [baudRate](const auto &entry) { return entry.first == baudRate; });
}

// LineSettings::parse accepts only speeds from kSpeeds, so forLine never returns nullopt for a
// parsed setting. Adding a speed to kSpeeds without its code here stops the build.
static_assert(std::all_of(kSpeeds.begin(), kSpeeds.end(), hasCode),
              "every speed the device can use needs its termios code");

} // namespace

std::optional<termios> forLine(termios current, const LineSettings &line)
{
    const auto code =
        std::find_if(std::begin(kSpeedCodes), std::end(kSpeedCodes),
                     [&line](const auto &entry) { return entry.first == line.baudRate; });
    if (code == std::end(kSpeedCodes))
        return std::nullopt;
    termios t = current;
    cfmakeraw(&t);
    t.c_iflag &= ~(IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | (line.dataBits == 7 ? CS7 : CS8);
    // Example: "9600,o,7,2" gives CS7 | PARENB | PARODD | CSTOPB with CLOCAL and CREAD, and B9600
    // in both directions.
    if (line.parity != 'n')
        t.c_cflag |= PARENB;
    if (line.parity == 'o')
        t.c_cflag |= PARODD;
    if (line.stopBits == 2)
        t.c_cflag |= CSTOPB;
    cfsetispeed(&t, code->second);
    cfsetospeed(&t, code->second);
    // With O_NONBLOCK, an empty line reads as EAGAIN and a hung-up one as end of file.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

bool holds(const termios &wanted, const termios &seen)
{
    // Only these cflag bits are compared, and PARODD joins them when both sides have parity on.
    // The input, output and local flags and VMIN and VTIME must match exactly.
    tcflag_t compared = CSTOPB | CLOCAL | CREAD | CRTSCTS | CMSPAR;
    if ((wanted.c_cflag & PARENB) && (seen.c_cflag & PARENB))
        compared |= PARODD;
    return cfgetispeed(&seen) == cfgetispeed(&wanted) &&
           cfgetospeed(&seen) == cfgetospeed(&wanted) &&
           (seen.c_cflag & compared) == (wanted.c_cflag & compared) &&
           seen.c_iflag == wanted.c_iflag && seen.c_oflag == wanted.c_oflag &&
           seen.c_lflag == wanted.c_lflag && seen.c_cc[VMIN] == wanted.c_cc[VMIN] &&
           seen.c_cc[VTIME] == wanted.c_cc[VTIME];
}

} // namespace linetermios
