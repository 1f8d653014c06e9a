/*
 * Builds the configurator's window over the system serial port and wires its start-up, read and
 * write actions to operations on one shared session, then runs the Qt event loop. The lambdas
 * capture locals by reference, which stay alive until exec() returns.
 */
#include "link/clock.h"
#include "link/event_pump.h"
#include "link/system/system_port_directory.h"
#include "link/system/system_serial_port.h"
#include "ops/operations.h"
#include "ui/main_window.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.varlo.configurator"));

    const SystemPortDirectory ports;
    SystemClock clock;
    QtEventPump pump;
    frmNorvo window(makeSystemSerialPort(ports, pump));
    // The link uses the window's own serial port, and the window's current setting is handed over
    // so an operation can update it.
    ops::Session session{{window.serialPort(), clock, pump}, window, window.ConfigAtual()};
    window.setStartUpOperation([&] { ops::startUp(session, ports); });
    window.setReadOperation([&] { ops::Verifica(session); });
    window.setWriteOperation([&] { ops::Configura(session); });

    if (!window.load())
        return EXIT_FAILURE; // the start-up failed and has told the operator why
    window.show();
    return app.exec();
}
