#include "link/rfc2217/host_lookup.h"

#include "link/event_pump.h"

#include <QHash>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A name being resolved, shared by its thread and everyone who waits for it.
struct Lookup
{
    Lookup() = default;
    Lookup(const Lookup &) = delete;
    Lookup &operator=(const Lookup &) = delete;
    ~Lookup()
    {
        if (finishedSignal >= 0)
            ::close(finishedSignal);
    }

    bool done = false;
    HostLookupResult result;
    // Readable once the lookup is done: what a pump's wait sleeps on; without one (-1) the
    // waits fall back on the condition variable.
    const int finishedSignal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

struct Lookups
{
    std::mutex mutex;
    std::condition_variable finished;
    QHash<QString, std::shared_ptr<Lookup>> inFlight; // by "host:port"
    HostLookup::Resolver resolver;                    // empty: the system's
};

// Never destroyed: a thread left behind may finish while the program exits.
Lookups &lookups()
{
    static auto *const all = new Lookups;
    return *all;
}

HostLookupResult addressesOf(const QString &host, quint16 port, int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    addrinfo *found = nullptr;
    const int status = ::getaddrinfo(host.toUtf8().constData(),
                                     QByteArray::number(port).constData(), &hints, &found);
    if (status != 0)
        return {{}, QString::fromLocal8Bit(gai_strerror(status))};
    HostLookupResult result;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        HostAddress address;
        address.family = a->ai_family;
        address.type = a->ai_socktype;
        address.protocol = a->ai_protocol;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.size = a->ai_addrlen;
        result.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return result;
}

HostLookupResult systemResolver(const QString &host, quint16 port)
{
    return addressesOf(host, port, 0);
}

} // namespace

HostLookupResult HostLookup::find(const QString &host, quint16 port, Deadline deadline,
                                  EventPump *pump)
{
    HostLookupResult numeric = addressesOf(host, port, AI_NUMERICHOST);
    if (!numeric.addresses.empty())
        return numeric;

    Lookups &all = lookups();
    std::unique_lock lock(all.mutex);
    const QString key = QStringLiteral("%1:%2").arg(host).arg(port);
    std::shared_ptr<Lookup> lookup = all.inFlight.value(key);
    if (!lookup) {
        lookup = std::make_shared<Lookup>();
        const Resolver resolver = all.resolver ? all.resolver : Resolver(systemResolver);
        try {
            std::thread([&all, lookup, resolver, host, port, key] {
                HostLookupResult result = resolver(host, port);
                const std::lock_guard done(all.mutex);
                lookup->result = std::move(result);
                lookup->done = true;
                all.inFlight.remove(key);
                all.finished.notify_all();
                if (lookup->finishedSignal >= 0)
                    ::eventfd_write(lookup->finishedSignal, eventfd_t(1));
            }).detach();
        } catch (const std::system_error &error) {
            // Listed only once its thread runs (it needs the lock we hold to finish), so that a
            // thread that never started leaves no entry for later asks to wait on in vain.
            return {{}, QString::fromLocal8Bit(error.what())};
        }
        all.inFlight.insert(key, lookup);
    }
    while (!lookup->done) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero())
            return {{}, QStringLiteral("sem resposta a tempo")};
        if (pump && lookup->finishedSignal >= 0) {
            lock.unlock();
            pump->waitFor(lookup->finishedSignal, false,
                          std::chrono::duration<double>(left).count());
            lock.lock();
        } else {
            all.finished.wait_until(lock, deadline);
        }
    }
    return lookup->result;
}

void HostLookup::setResolver(Resolver resolver)
{
    Lookups &all = lookups();
    const std::lock_guard lock(all.mutex);
    all.resolver = std::move(resolver);
}
