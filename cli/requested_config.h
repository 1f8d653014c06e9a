#pragma once

#include "link/config_word.h"
#include "ops/device_view.h"
#include "ops/outcome.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace cli {

// "cr" or "stx": the protocol as the command line names it; empty for none.
QString protocolName(std::optional<ops::Protocol> protocol);

// A configuration to write, as the device can hold it.
struct RequestedConfig
{
    ConfigChoice choice;

    QString settingsText() const; // "9600,n,8,1"
    ops::Protocol protocol() const;
    // The window's options that show this configuration, one per group.
    QList<ops::Option> options() const;
};

// Takes "speed,parity,data,stop" and "cr" or "stx"; anything the device cannot hold (7 data
// bits without parity, 8 with, a speed it does not know) gives the reason instead.
std::variant<RequestedConfig, QString> parseRequestedConfig(const QString &settings,
                                                            const QString &protocol);

} // namespace cli
