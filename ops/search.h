#pragma once

#include "ops/outcome.h"
#include "ops/session.h"

#include <QList>
#include <QStringList>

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

// One step of the search: the progress value it shows, and the settings it tries there (empty
// for a combination the device cannot use, which only moves the progress on).
struct SearchStep
{
    int progress = 0;
    QString settings;
};

// The search's steps: the 36 admissible settings and the combinations between them, in the
// fixed order from 1200,o,7,1, except that the settings in `tryFirst` (each one of the 36) come
// first, in the order given, and are not tried again later.
QList<SearchStep> searchSteps(const QStringList &tryFirst = {});
// The 36 admissible settings in the fixed order the search tries them.
QStringList candidateSettings();
// Whether `settings` ("9600,n,8,1") is one of the 36 the search tries.
bool isSearchCandidate(const QString &settings);

// Opens the port at `settings`, sends one probe and closes the port again, also when the
// exchange fails: whether a device answers there.
bool deviceAnswersAt(const Link &link, const QString &settings);

// Tries the admissible line settings in the order of searchSteps(tryFirst) until the device
// answers, reads its configuration there and shows it. Returns Found or NotFound.
Outcome ProcuraDispositivo(Session &session, const SearchMode &mode,
                           const QStringList &tryFirst = {});

} // namespace ops
