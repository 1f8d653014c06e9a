#include "link/rfc2217/rfc2217_address.h"

#include "link/rfc2217/host_lookup.h"

#include <QUrl>
#include <chrono>

namespace {

// How long the probe of the slots waits for a host name; a slower one is absent.
constexpr std::chrono::milliseconds kPresenceLookUp{500};

} // namespace

std::optional<Rfc2217Address> parseRfc2217Address(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // QUrl::port() returns -1 when no port is given, so a missing port and port 0 are both
    // rejected.
    if (!url.isValid() || url.scheme() != QLatin1String("rfc2217") || url.host().isEmpty() ||
        url.port() < 1 || !url.path().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    return Rfc2217Address{url.host(QUrl::FullyEncoded), quint16(url.port())};
}

bool isRfc2217Address(const QString &text)
{
    return parseRfc2217Address(text).has_value();
}

bool rfc2217AddressResolves(const QString &text)
{
    const std::optional<Rfc2217Address> address = parseRfc2217Address(text);
    const auto deadline = std::chrono::steady_clock::now() + kPresenceLookUp;
    // A malformed text short-circuits before any lookup. No pump is passed, so the wait sleeps on
    // the lookup's condition variable.
    return address && !HostLookup::find(address->host, address->port, deadline).addresses.empty();
}
