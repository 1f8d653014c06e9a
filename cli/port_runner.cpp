#include "cli/port_runner.h"

#include <thread>
#include <vector>

namespace cli {

QList<PortResult> runPorts(const QList<PortRequest> &ports, const Work &work,
                           const Services &services, ProgressSink *progress)
{
    // Each thread writes only its own element; a std::vector never shares its storage.
    std::vector<PortResult> results(ports.size());
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (qsizetype i = 0; i < ports.size(); ++i)
        threads.emplace_back(
            [&, i] { results[size_t(i)] = runPort(ports[i], work, services, progress, int(i)); });
    for (std::thread &thread : threads)
        thread.join();
    return QList<PortResult>(results.begin(), results.end());
}

} // namespace cli
