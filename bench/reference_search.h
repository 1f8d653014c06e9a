#pragma once

// The yardstick of bench_waits: the no-device search written as a plain poll() loop, without the
// project's code. For each of the 36 settings, in the search's order: open the device, set the
// line, send the probe "U", wait up to 0.1 s for the first byte (the limit must be passed), and
// close. Returns how many candidates answered, or -1 when the device cannot be opened.

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

inline int referenceSearch(const char *path)
{
    using Clock = std::chrono::steady_clock;
    constexpr speed_t kSpeeds[] = {B1200, B2400, B4800, B9600, B19200, B38400};
    struct Framing
    {
        tcflag_t size;
        tcflag_t parity;
    };
    constexpr Framing kFramings[] = {{CS7, PARENB | PARODD}, {CS7, PARENB}, {CS8, 0}};
    constexpr tcflag_t kStops[] = {0, CSTOPB};
    constexpr auto kLimit = std::chrono::milliseconds(100);

    int answered = 0;
    for (speed_t speed : kSpeeds) {
        for (const Framing &framing : kFramings) {
            for (tcflag_t stop : kStops) {
                const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    return -1;
                termios t{};
                tcgetattr(fd, &t);
                cfmakeraw(&t);
                t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
                t.c_cflag |= CLOCAL | CREAD | framing.size | framing.parity | stop;
                cfsetispeed(&t, speed);
                cfsetospeed(&t, speed);
                tcsetattr(fd, TCSANOW, &t);
                tcflush(fd, TCIFLUSH);
                if (::write(fd, "U", 1) != 1) {
                    ::close(fd);
                    return -1;
                }
                const Clock::time_point deadline = Clock::now() + kLimit;
                pollfd p{fd, POLLIN, 0};
                for (;;) {
                    const auto left = deadline - Clock::now();
                    const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
                    const int ready = ::poll(&p, 1, ms > 0 ? ms : 0);
                    if (ready > 0) {
                        ++answered;
                        break;
                    }
                    if (Clock::now() > deadline)
                        break;
                }
                ::close(fd);
            }
        }
    }
    return answered;
}
