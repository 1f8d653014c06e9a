#include "link/event_pump.h"

#include "link/duration.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <optional>
#include <poll.h>

void EventPump::waitFor(int descriptor, bool forWriting, double seconds)
{
    pollfd p{descriptor, short(POLLIN | (forWriting ? POLLOUT : 0)), 0};
    const timespec timeout = timespecOf(seconds);
    // An interruption by a signal is one more early return; the caller looks and waits again.
    ppoll(&p, descriptor >= 0 ? 1 : 0, &timeout, nullptr);
}

void QtEventPump::processEvents()
{
    QCoreApplication::processEvents();
}

void QtEventPump::waitFor(int descriptor, bool forWriting, double seconds)
{
    // The dispatcher sleeps in the kernel until a window event, the descriptor or the timer needs
    // it, dispatches that and returns: one sleep, however long the wait.
    std::optional<QSocketNotifier> readable;
    std::optional<QSocketNotifier> writable;
    if (descriptor >= 0) {
        readable.emplace(descriptor, QSocketNotifier::Read);
        if (forWriting)
            writable.emplace(descriptor, QSocketNotifier::Write);
    }
    // Rounded up, so that a wait for a deadline wakes after it rather than just before.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(int(std::ceil(std::max(seconds, 0.0) * 1000.0)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
