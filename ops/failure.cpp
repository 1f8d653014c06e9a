/*
 * Turns a LinkError thrown by a read or write into an Error outcome and the window state that goes
 * with it.
 */
#include "ops/failure.h"

#include "link/link_error.h"
#include "ops/port_release.h"
#include "ops/status_texts.h"

namespace ops {

void reportUnexpected(DeviceView &view, const LinkError &error)
{
    view.showUnexpectedError(error.number(), error.description());
    view.closeWindows();
}

Outcome runHandled(Session &session, Command reenabled, const std::function<Outcome()> &body)
{
    DeviceView &view = session.view;
    try {
        return body();
    } catch (const LinkError &error) {
        const Outcome failed = Outcome::error(error.number(), error.description());
        // A port held by another program is the only case the window recovers from. Every other
        // error releases the port and ends the program through reportUnexpected.
        if (error.number() != LinkError::kPortInUse) {
            releasePortQuietly(session.link.port);
            reportUnexpected(view, error);
            return failed;
        }
        view.setPanelText(Panel::Status, texts::portInUse);
        view.showPortInUse();
        view.setWindowEnabled(true);
        view.setCommandEnabled(reenabled, true);
        view.setCommandEnabled(Command::MenuVerifica, true);
        // The status text shows only while the message is up and is cleared once the operator
        // acknowledges it.
        view.setPanelText(Panel::Status, QString());
        view.closeWaitWindow();
        releasePortQuietly(session.link.port);
        return failed;
    }
}

} // namespace ops
