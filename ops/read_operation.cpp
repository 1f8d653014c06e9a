/*
 * Runs the "&Verifica" read: it locks the window, searches in read mode, and gives the window back
 * whatever the search found.
 */
#include "ops/failure.h"
#include "ops/operations.h"
#include "ops/search.h"
#include "ops/status_texts.h"

namespace ops {

namespace {

// After a failed search the options and "&Configura" stay locked, and the panels show no settings
// or protocol, since nothing is known of a device.
void showNotFound(DeviceView &view)
{
    view.DesabilitaOpcoes();
    view.setPanelText(Panel::Status, texts::notConnected);
    view.setPanelText(Panel::Settings, QString());
    view.setPanelText(Panel::Protocol, QString());
    view.setCommandEnabled(Command::ButtonConfigura, false);
    view.setCommandEnabled(Command::MenuConfigura, false);
}

} // namespace

Outcome Verifica(Session &session, const QStringList &tryFirst)
{
    DeviceView &view = session.view;
    // A port held by another program leaves the options and "&Configura" locked: nothing is known
    // of a device on it.
    return runHandled(session, Command::ButtonVerifica, [&] {
        view.setWindowEnabled(false);
        view.showWaitWindow();
        view.setCommandEnabled(Command::ButtonVerifica, false);
        view.setCommandEnabled(Command::ButtonConfigura, false);
        view.DesabilitaOpcoes();
        view.setPanelText(Panel::Status, texts::searching);
        const Outcome outcome = ProcuraDispositivo(session, kReadSearch, tryFirst);
        // On Found, showFound has already unlocked the options and commands and filled the panels,
        // so only the other endings need the not-found state.
        if (outcome.kind != Outcome::Kind::Found)
            showNotFound(view);
        // This re-enables the window and "&Verifica" on every ending, a found one included, where
        // showFound did so already.
        view.setWindowEnabled(true);
        view.setCommandEnabled(Command::ButtonVerifica, true);
        view.closeWaitWindow();
        return outcome;
    });
}

} // namespace ops
