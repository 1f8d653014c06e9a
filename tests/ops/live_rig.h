#pragma once

#include "clock.h"
#include "event_pump.h"
#include "main_window.h"
#include "operations.h"
#include "recording_view.h"
#include "rig.h"
#include "system_serial_port.h"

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

    FakePorts ports;
    SystemClock clock;
    QtEventPump pump;
    frmNorvo window;
    RecordingView view;
    ops::Session session;
};
