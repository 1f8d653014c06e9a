#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <sys/socket.h>
#include <vector>

class EventPump;

// One address of a host, ready for socket() and connect().
struct HostAddress
{
    int family = 0;
    int type = 0;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t size = 0;
};

struct HostLookupResult
{
    std::vector<HostAddress> addresses; // empty when the host was not found in time
    QString error;                      // why, when there are none
};

// Turns HOST and PORT into addresses without holding the caller past a deadline: a numeric
// address never reaches the resolver, and a name is resolved on a thread of its own which the
// caller leaves behind when the deadline passes. Callers that ask for the same name meanwhile
// wait for that one lookup, so a resolver that hangs holds one thread per name, not one per try.
// Given the thread's pump, the wait sleeps through it, so that a window goes on working meanwhile.
class HostLookup
{
public:
    using Deadline = std::chrono::steady_clock::time_point;
    using Resolver = std::function<HostLookupResult(const QString &host, quint16 port)>;

    static HostLookupResult find(const QString &host, quint16 port, Deadline deadline,
                                 EventPump *pump = nullptr);

    // Names go to `resolver` instead of the system's; an empty one puts the system's back.
    // For tests, which must send no name to a resolver on the network.
    static void setResolver(Resolver resolver);
};
