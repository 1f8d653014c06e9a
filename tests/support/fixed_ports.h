#pragma once

#include "link/port_directory.h"

#include <QStringList>
#include <utility>

// Slot n names paths[n - 1], a device path or address of the test's; the other slots, and a slot
// given an empty name, name nothing.
class FixedPorts final : public PortDirectory
{
public:
    explicit FixedPorts(QStringList paths)
        : m_paths(std::move(paths))
    {}
    // COM1 names `com1`.
    explicit FixedPorts(const QString &com1)
        : FixedPorts(QStringList{com1})
    {}

    QString deviceName(int commPort) const override { return m_paths.value(commPort - 1); }
    bool isPresent(int commPort) const override { return !deviceName(commPort).isEmpty(); }

private:
    QStringList m_paths;
};
