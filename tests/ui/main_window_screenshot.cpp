// Writes a picture of the main window as the start-up leaves it with a device on COM1 that
// talks at 9600,n,8,1 with data + CR (docs/main-window.png).
#include "link/event_pump.h"
#include "link/port_directory.h"
#include "link/virtual_clock.h"
#include "ops/operations.h"
#include "sim/simulated_port.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

namespace {

class OnlyCom1 final : public PortDirectory
{
public:
    QString deviceName(int commPort) const override
    {
        return commPort == 1 ? QStringLiteral("simulated") : QString();
    }
    bool isPresent(int commPort) const override { return commPort == 1; }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }

    VirtualClock clock;
    sim::Device device(
        sim::Word::forLine(*sim::Line::fromText(QStringLiteral("9600,n,8,1")), false));
    NullEventPump pump;
    const OnlyCom1 ports;
    frmNorvo window(std::make_unique<sim::SimulatedPort>(clock, device));
    ops::Session session{{window.serialPort(), clock, pump}, window, window.ConfigAtual()};
    window.setStartUpOperation([&] { ops::startUp(session, ports); });
    if (!window.load())
        return 1;
    window.show();

    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
