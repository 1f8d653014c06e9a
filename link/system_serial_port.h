#pragma once

#include "serial_port.h"

#include <memory>

class PortDirectory;

// A port that opens whatever its slot names at the moment of opening: an rfc2217://HOST:PORT
// address through the network client, anything else as a local device through termios.
std::unique_ptr<SerialPort> makeSystemSerialPort(const PortDirectory &ports);
