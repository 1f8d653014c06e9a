#pragma once

#include "ops/outcome.h"
#include "ops/session.h"

#include <functional>

class LinkError;

namespace ops {

// Any failure but a port held by another program: the message, then the windows close and the
// program ends.
void reportUnexpected(DeviceView &view, const LinkError &error);

// Runs a read or write under its error handler and returns how it ended. A port held by another
// program is reported and the window given back with `reenabled` usable again; any other failure
// ends the program. Either comes back as an Error outcome.
Outcome runHandled(Session &session, Command reenabled, const std::function<Outcome()> &body);

} // namespace ops
