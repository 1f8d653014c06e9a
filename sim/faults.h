#pragma once

#include <QString>
#include <QStringList>

namespace sim {

// Ways the simulated device misbehaves, each named as on the command line (--fault NAME).
// Several can hold at once.
struct Faults
{
    bool silent = false;        // answers nothing at all
    bool probeOnly = false;     // answers the probe, ignores the programming command
    bool badCheck = false;      // wrong check byte in the answer to the programming command
    bool nakWrite = false;      // refuses every write frame
    bool nakEnq = false;        // answers ENQ with NAK and keeps its old word
    bool noEnqAnswer = false;   // never answers ENQ
    bool splitAnswer = false;   // pauses 150 ms between the echo and the data frame
    bool endlessStream = false; // after answering a probe, sends data records without end
    bool noise = false;         // random bytes when the host's settings differ from its own
    bool echo = false;          // sends back every byte it receives and answers nothing else
    int hangUpAfter = 0;        // closes the line on the Nth byte received; 0: never

    // Turns on the fault `name` stands for ("nak-write", "hang-up-after=12"); false if unknown.
    bool set(const QString &name);
    // One line per fault, "name  what it does", for --help.
    static QStringList descriptions();

    friend bool operator==(const Faults &, const Faults &) = default;
};

} // namespace sim
