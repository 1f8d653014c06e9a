#pragma once

class SerialPort;

namespace ops {

// Closes the port if it is open.
void closePort(SerialPort &port);

// Closes the port if it is open, on a path that is already reporting another failure: a port
// that also fails to close is released when the process ends, and the first failure stands.
void releasePortQuietly(SerialPort &port) noexcept;

} // namespace ops
