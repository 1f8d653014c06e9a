#pragma once

#include "session.h"

namespace ops {

// The two ways the search runs: for "Verifica" and at start-up.
struct SearchMode
{
    bool stopAfterFailedExchange; // a device that echoes the probe but fails the read ends it
    double pauseAfterCommand;     // seconds between the programming command and its answer
    bool startUp;                 // the start-up's order of success actions
};

inline constexpr SearchMode kReadSearch{true, 0.7, false};
inline constexpr SearchMode kStartUpSearch{false, 0.3, true};

// Tries the 36 admissible line settings in order until the device answers, reads its
// configuration there and shows it. Returns whether the device was found.
bool ProcuraDispositivo(Session &session, const SearchMode &mode);

} // namespace ops
