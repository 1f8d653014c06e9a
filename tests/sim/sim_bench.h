#pragma once

#include "link/event_pump.h"
#include "link/link.h"
#include "link/virtual_clock.h"
#include "sim/device.h"
#include "sim/simulated_port.h"

#include <QByteArray>
#include <QString>

// The simulated device behind a simulated port on a fresh virtual clock, with what the link's
// host functions need to talk to it.
struct SimBench
{
    explicit SimBench(const QString &deviceSettings, const sim::Faults &faults = {},
                      bool stx = false)
        : device(sim::Word::forLine(*sim::Line::fromText(deviceSettings), stx), faults)
    {}

    void openAt(const QString &settings)
    {
        port.setSettings(settings);
        port.setPortOpen(true);
    }

    // Sends `message` and returns what came back within `seconds`.
    QByteArray exchange(const QByteArray &message, double seconds = 0.5)
    {
        port.setOutput(message);
        clock.advance(seconds);
        return port.input();
    }

    VirtualClock clock;
    sim::Device device;
    sim::SimulatedPort port{clock, device};
    NullEventPump pump;
    Link link{port, clock, pump};
};

inline const QByteArray kProgrammingCommand = QByteArrayLiteral("\x22MleonZvlj");
