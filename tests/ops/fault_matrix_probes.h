#pragma once

#include "link/event_pump.h"

#include <QString>
#include <functional>
#include <sys/types.h>

// What a cell of the fault matrix observes beyond the windows: how long the operation ran, which
// descriptors the process still holds, and what the device stored.
namespace matrix {

// Thrown from inside a waiting operation that has run past its limit.
struct Overrun
{
    double limit; // seconds
};

// Turns another pump and ends an operation still waiting past its limit, so that a hang shows
// as a failed cell instead of a test that never returns.
class DeadlinePump final : public EventPump
{
public:
    DeadlinePump(EventPump &inner, std::function<double()> now)
        : m_inner(inner)
        , m_now(std::move(now))
    {}

    // From now on, `seconds` on the pump's clock is the longest an operation may wait.
    void arm(double seconds);
    void processEvents() override;
    void waitFor(int descriptor, bool forWriting, double seconds) override
    {
        m_inner.waitFor(descriptor, forWriting, seconds);
    }

private:
    EventPump &m_inner;
    std::function<double()> m_now;
    double m_limit = 0;
    double m_deadline = 0;
};

// How many of this process's descriptors lead to `devicePath`, also after the device went away.
int descriptorsTo(const QString &devicePath);

// Whether varlo-sim's transcript shows the device acknowledging an ENQ: the only moment it
// stores a written configuration.
bool transcriptShowsStoredWord(const QString &transcriptPath);

// While it lives, this thread opens files as the unprivileged user "nobody", as an operator
// outside the port's group would; root's own rights come back when it goes.
class FilesAsNobody
{
public:
    FilesAsNobody();
    ~FilesAsNobody();

    FilesAsNobody(const FilesAsNobody &) = delete;
    FilesAsNobody &operator=(const FilesAsNobody &) = delete;

    // False when the process may not change its file identity (it does not run as root).
    bool active() const { return m_active; }

private:
    uid_t m_uid;
    gid_t m_gid;
    bool m_active = false;
};

} // namespace matrix
