#pragma once

#include "link/rfc2217/host_lookup.h"

#include <utility>

// Puts a resolver of the test's in place of the system's while it lives. It must be safe to run
// after the test: a lookup left behind at its deadline finishes on its own thread.
class ResolverSeam
{
public:
    explicit ResolverSeam(HostLookup::Resolver resolver)
    {
        HostLookup::setResolver(std::move(resolver));
    }
    ~ResolverSeam() { HostLookup::setResolver({}); }
    ResolverSeam(const ResolverSeam &) = delete;
    ResolverSeam &operator=(const ResolverSeam &) = delete;
};
