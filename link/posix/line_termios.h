#pragma once

#include "link/line_settings.h"

#include <optional>
#include <termios.h>

// The termios of a line at a candidate's settings, and the judgement of what a device made of it.
namespace linetermios {

// `current` turned into raw 8-bit transfer without flow control or translation at `line`, or
// nothing for a speed without a termios code: a line left at some other speed would be wrong.
std::optional<termios> forLine(termios current, const LineSettings &line);

// Whether a device that reads back `seen` after being given `wanted` runs the line as asked.
// Data bits and parity enable are left out: a pseudo-terminal keeps neither, and some adapters
// cannot take 7 bits or parity. Speed, stop bits, the parity sense where parity is kept, flow
// control and the raw transfer must all be there.
bool holds(const termios &wanted, const termios &seen);

} // namespace linetermios
