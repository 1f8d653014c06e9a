// Writes a picture of the main window as a successful start-up leaves it (docs/main-window.png).
#include "main_window.h"
#include "scripted_port.h"
#include "virtual_clock.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }

    VirtualClock clock;
    frmNorvo window(std::make_unique<ScriptedPort>(clock));
    window.offerPort(1);
    window.HabilitaOpcoes();
    using ops::Option;
    for (Option option : {Option::Speed9600, Option::DataBits8, Option::ParityNone,
                          Option::StopBits1, Option::ProtocolCr})
        window.selectOption(option);
    window.setPanelText(1, QStringLiteral("OK - Aguardando nova configuração"));
    window.setPanelText(2, QStringLiteral("9600,n,8,1"));
    window.setPanelText(3, QStringLiteral("<Dados>+<CR>"));
    window.show();

    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
