#include "cli/stop_signals.h"

#include <csignal>

namespace cli {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

} // namespace

void ProcessStopSignals::watch()
{
    struct sigaction action
    {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // Reads and writes on the port carry on as if nothing happened; the loop looks at the flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool ProcessStopSignals::requested() const
{
    return g_stopRequested != 0;
}

} // namespace cli
