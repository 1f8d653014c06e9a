/*
 * Reads the count once before sleeping, so a buffer already full enough returns at once; later
 * checks come about every millisecond.
 */
#include "tests/support/port_waits.h"

#include "link/serial_port.h"

#include <QDeadlineTimer>
#include <QThread>

int inBufferCountReaching(SerialPort &port, int count, int ms)
{
    const QDeadlineTimer deadline(ms);
    int seen = port.inBufferCount();
    while (seen < count && !deadline.hasExpired()) {
        QThread::msleep(1);
        seen = port.inBufferCount();
    }
    return seen;
}
