/*
 * Closes a serial port only when it is open, with a variant that swallows a LinkError from the
 * close.
 */
#include "ops/port_release.h"

#include "link/link_error.h"
#include "link/serial_port.h"

namespace ops {

void closePort(SerialPort &port)
{
    if (port.portOpen())
        port.setPortOpen(false);
}

void releasePortQuietly(SerialPort &port) noexcept
{
    try {
        closePort(port);
    } catch (const LinkError &) {
    }
}

} // namespace ops
