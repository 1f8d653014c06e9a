/*
 * Prepares the window at start-up and looks for the device once. Present ports from 4 down to 1
 * are offered, then ProcuraDispositivo runs with kStartUpSearch; if it does not find the device,
 * the options and both configure commands are disabled and the status reads "not connected". A
 * LinkError releases the port first; a port in use gets its own message, and any other error goes
 * to reportUnexpected.
 */
#include "link/link_error.h"
#include "link/port_directory.h"
#include "ops/failure.h"
#include "ops/operations.h"
#include "ops/port_release.h"
#include "ops/search.h"
#include "ops/status_texts.h"

namespace ops {

bool PortaExiste(const PortDirectory &ports, int commPort)
{
    return ports.isPresent(commPort);
}

void startUp(Session &session, const PortDirectory &ports)
{
    DeviceView &view = session.view;
    try {
        view.DesabilitaOpcoes();
        view.showWaitWindow();
        // Downwards, so that the lowest present port is the one left selected.
        for (int commPort = 4; commPort >= 1; --commPort)
            if (PortaExiste(ports, commPort))
                view.offerPort(commPort);
        if (ProcuraDispositivo(session, kStartUpSearch).kind != Outcome::Kind::Found) {
            view.DesabilitaOpcoes();
            view.setPanelText(Panel::Status, texts::notConnected);
            view.setCommandEnabled(Command::ButtonConfigura, false);
            view.setCommandEnabled(Command::MenuConfigura, false);
        }
        view.closeWaitWindow();
    } catch (const LinkError &error) {
        releasePortQuietly(session.link.port);
        // Only a port held elsewhere closes the wait window here; any other link error is passed
        // to reportUnexpected as it stands.
        if (error.number() == LinkError::kPortInUse) {
            view.showPortInUse();
            view.closeWaitWindow();
        } else {
            reportUnexpected(view, error);
        }
    }
}

} // namespace ops
