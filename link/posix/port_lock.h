#pragma once

#include <QString>

// Who holds a serial device: the lock files that other serial programs leave, and the locks we
// take on a device we open so that careful programs see it as busy.
namespace portlock {

// Whether `lockDirectory` holds a lock file for `devicePath` (LCK..NAME, as serial programs write
// it) whose first number names a process that is still running.
bool lockFileNamesLiveProcess(const QString &lockDirectory, const QString &devicePath);

enum class Exclusive { Taken, TakenByFlockAlone, HeldElsewhere, Failed };

// Takes the open device `fd` for ourselves: an exclusive flock, then TIOCEXCL except on a
// pseudo-terminal, where the flag would outlive a killed holder (TakenByFlockAlone).
// HeldElsewhere means another opener has the flock; Failed leaves the reason in errno.
Exclusive takeExclusive(int fd);
// Lifts the TIOCEXCL that takeExclusive set (`taken` is what it returned), which would outlive
// our descriptor while another opener keeps the device; the flock goes with close().
void releaseExclusive(int fd, Exclusive taken);

} // namespace portlock
