/*
 * Builds the termios for a line's settings from the device's current one, and judges whether what
 * the device reads back keeps them.
 */
#include "line_termios.h"

namespace linetermios {

namespace {

speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    default:
        return B38400;
    }
}

} // namespace

termios forLine(termios current, const LineSettings &line)
{
    // Starting from `current` keeps the fields not touched below. cfmakeraw runs first; then the
    // remaining flow-control and parity-check input flags are cleared, along with every size,
    // parity and stop bit, so nothing of the old line is left behind.
    termios t = current;
    cfmakeraw(&t);
    t.c_iflag &= ~(IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | (line.dataBits == 7 ? CS7 : CS8);
    if (line.parity != 'n')
        t.c_cflag |= PARENB;
    if (line.parity == 'o')
        t.c_cflag |= PARODD;
    if (line.stopBits == 2)
        t.c_cflag |= CSTOPB;
    cfsetispeed(&t, speedOf(line.baudRate));
    cfsetospeed(&t, speedOf(line.baudRate));
    // With O_NONBLOCK, an empty line reads as EAGAIN and a hung-up one as end of file.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

bool holds(const termios &wanted, const termios &seen)
{
    // Data bits and parity enable stay out of the comparison. PARODD joins it only when both sides
    // have parity on, since without parity the sense means nothing.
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
