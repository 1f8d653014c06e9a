#pragma once

#include "port_directory.h"

#include <mutex>

namespace cli {

// Lets the ports' threads share one directory: the machine's is not safe to ask from two threads
// at once (its environment fills caches as it is read).
class LockedPortDirectory final : public PortDirectory
{
public:
    explicit LockedPortDirectory(const PortDirectory &inner)
        : m_inner(inner)
    {}

    QString deviceName(int commPort) const override
    {
        const std::lock_guard lock(m_mutex);
        return m_inner.deviceName(commPort);
    }
    bool isPresent(int commPort) const override
    {
        const std::lock_guard lock(m_mutex);
        return m_inner.isPresent(commPort);
    }

private:
    const PortDirectory &m_inner;
    mutable std::mutex m_mutex;
};

} // namespace cli
