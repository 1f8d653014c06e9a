#include "failure.h"
#include "link_error.h"
#include "operations.h"
#include "port_release.h"
#include "search.h"
#include "status_texts.h"

namespace ops {

namespace {

void showNotFound(DeviceView &view)
{
    view.DesabilitaOpcoes();
    view.setPanelText(1, texts::notConnected);
    view.setPanelText(2, QString());
    view.setPanelText(3, QString());
    view.setCommandEnabled(Command::ButtonConfigura, false);
    view.setCommandEnabled(Command::MenuConfigura, false);
}

// The options and "&Configura" stay locked: nothing is known of the device on this port.
void recoverFromPortInUse(Session &session)
{
    DeviceView &view = session.view;
    view.setPanelText(1, texts::portInUse);
    view.showPortInUse();
    view.setWindowEnabled(true);
    view.setCommandEnabled(Command::ButtonVerifica, true);
    view.setCommandEnabled(Command::MenuVerifica, true);
    view.setPanelText(1, QString());
    view.closeWaitWindow();
    releasePortQuietly(session.link.port);
}

} // namespace

void Verifica(Session &session)
{
    DeviceView &view = session.view;
    try {
        view.setWindowEnabled(false);
        view.showWaitWindow();
        view.setCommandEnabled(Command::ButtonVerifica, false);
        view.setCommandEnabled(Command::ButtonConfigura, false);
        view.DesabilitaOpcoes();
        view.setPanelText(1, texts::searching);
        if (!ProcuraDispositivo(session, kReadSearch))
            showNotFound(view);
        view.setWindowEnabled(true);
        view.setCommandEnabled(Command::ButtonVerifica, true);
        view.closeWaitWindow();
    } catch (const LinkError &error) {
        if (error.number() == LinkError::kPortInUse) {
            recoverFromPortInUse(session);
        } else {
            releasePortQuietly(session.link.port);
            reportUnexpected(view, error);
        }
    }
}

} // namespace ops
