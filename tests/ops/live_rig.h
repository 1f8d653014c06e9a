#pragma once

#include "link/clock.h"
#include "link/event_pump.h"
#include "link/system/system_serial_port.h"
#include "ops/operations.h"
#include "tests/ops/rig.h"
#include "tests/support/fixed_ports.h"
#include "tests/support/recording_view.h"
#include "ui/main_window.h"

#include <QString>

// The configurator as it runs for an operator: the real windows, the system's port layer, the
// wall clock and Qt's event loop, with COM1 naming `path`.
class LiveRig
{
public:
    explicit LiveRig(const QString &path)
        : ports(path)
        , window(makeSystemSerialPort(ports, pump))
        , view(window, clock)
        , session{{window.serialPort(), clock, pump}, view, window.ConfigAtual()}
    {
        window.setStartUpOperation([this] { ops::startUp(session, ports); });
        window.setReadOperation([this] { ops::Verifica(session); });
        window.setWriteOperation([this] { ops::Configura(session); });
    }

    FixedPorts ports;
    SystemClock clock;
    QtEventPump pump;
    frmNorvo window;
    RecordingView view;
    ops::Session session;
};
