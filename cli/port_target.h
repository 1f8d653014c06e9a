#pragma once

#include <QString>
#include <variant>

namespace cli {

// What a --port argument names: one of the slots COM1 to COM4 of the machine's directory, or a
// device path or rfc2217://HOST:PORT address of its own.
struct PortTarget
{
    int commPort = 1;
    QString deviceName; // empty for a slot

    bool isSlot() const { return deviceName.isEmpty(); }
};

// The target `argument` names, or why it names none.
std::variant<PortTarget, QString> parsePortTarget(const QString &argument);

} // namespace cli
