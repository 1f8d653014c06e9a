#pragma once

#include "ops/outcome.h"
#include "ops/session.h"

#include <QStringList>

class PortDirectory;

namespace ops {

// "&Verifica": finds the device among the 36 settings and shows its configuration. The settings
// in `tryFirst` are tried before the others (the window passes none). Found, NotFound or Error.
Outcome Verifica(Session &session, const QStringList &tryFirst = {});
// "&Configura": writes the selected configuration, with up to three attempts. Written,
// NothingSelected, Refused or Error.
Outcome Configura(Session &session);
// The main window's load step: offers the present ports, selects the lowest, reads the device.
void startUp(Session &session, const PortDirectory &ports);

// Whether slot `commPort` names a serial port that exists now.
bool PortaExiste(const PortDirectory &ports, int commPort);

} // namespace ops
