#pragma once

#include <QByteArray>
#include <QString>
#include <termios.h>

// A pseudo-terminal whose master end stands in for a device: what the host writes to the slave
// path comes out of master(), and what is written to master() arrives at the slave.
// The master is raw, so every byte passes unchanged.
class PseudoTerminal
{
public:
    // Raises LinkError::kIoFailure when the system has no pseudo-terminal to give.
    PseudoTerminal();
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString slavePath() const { return m_slavePath; }
    int master() const { return m_master; }
    // The line's termios, seen through the master: what the host's settings made of it.
    // Raises LinkError::kIoFailure when the master cannot tell.
    termios lineTermios() const;
    // Writes all of `bytes` to the master, as the device sending them; whether every byte went.
    bool writeAll(const QByteArray &bytes) const;
    // The device end goes away: the slave sees a hang-up.
    void closeMaster();
    // Keeps a descriptor of the slave open until the end, so that the line does not hang up
    // whenever the host closes it.
    void holdSlave();

private:
    int m_master = -1;
    int m_heldSlave = -1;
    QString m_slavePath;
};
