/*
 * Reads a descriptor with poll and read until a byte count, a deadline or end of file;
 * readDescriptorFor is the same loop with no count limit.
 */
#include "tests/support/descriptor_reads.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <unistd.h>

QByteArray readDescriptor(int fd, qsizetype count, int ms)
{
    QByteArray received;
    const QDeadlineTimer deadline(ms);
    while (received.size() < count && !deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        // A timeout or an interrupted poll loops back to the deadline check.
        if (poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            received.append(chunk, n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return received;
}

QByteArray readDescriptorFor(int fd, int ms)
{
    return readDescriptor(fd, std::numeric_limits<qsizetype>::max(), ms);
}
