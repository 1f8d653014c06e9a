#pragma once

#include "port_result.h"
#include "port_target.h"
#include "requested_config.h"

#include <functional>
#include <memory>
#include <optional>

class Clock;
class EventPump;
class PortDirectory;
class SerialPort;

namespace cli {

class ProgressSink;

// Makes the port that will open slot `commPort` of `ports` (the caller sets the slot), for waits
// measured on `clock` and slept through `pump`. All three outlive the port.
using PortFactory = std::function<std::unique_ptr<SerialPort>(
    const PortDirectory &ports, int commPort, Clock &clock, EventPump &pump)>;
using ClockFactory = std::function<std::unique_ptr<Clock>()>;

// What the work on the ports runs on. The factories are called from the ports' threads.
struct Services
{
    const PortDirectory &comPorts; // COM1 to COM4
    PortFactory makePort;
    ClockFactory makeClock;
};

// One port's work: read its device, or, when `write` is set, read it, write `write` and read it
// again to confirm. Everything it needs is its own, so that ports can run side by side.
PortResult runPort(const QString &name, const PortTarget &target,
                   const std::optional<RequestedConfig> &write, const Services &services,
                   ProgressSink *progress, int row);

} // namespace cli
