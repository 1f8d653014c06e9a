#pragma once

#include <QString>
#include <optional>

// Telling a network port's address from a device path, for the slots and varloctl's arguments,
// without the client that connects to it.

// HOST and PORT of a text of the form rfc2217://HOST:PORT (HOST may be [IPv6]).
struct Rfc2217Address
{
    QString host;
    quint16 port = 0;
};
std::optional<Rfc2217Address> parseRfc2217Address(const QString &text);
bool isRfc2217Address(const QString &text);
// Well formed and HOST has an address, found within half a second; no connection is made.
bool rfc2217AddressResolves(const QString &text);
