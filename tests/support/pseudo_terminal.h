#pragma once

#include <QString>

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
