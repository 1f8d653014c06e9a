#pragma once

#include "link/serial_port.h"

#include <memory>

class EventPump;
class PortDirectory;

// A port that opens whatever its slot names at the moment of opening: an rfc2217://HOST:PORT
// address through the network client, anything else as a local device through termios. The
// network client's own waits (connecting, agreeing on the line, hanging up) go through `pump`,
// the event pump of the thread that will use the port.
std::unique_ptr<SerialPort> makeSystemSerialPort(const PortDirectory &ports, EventPump &pump);
