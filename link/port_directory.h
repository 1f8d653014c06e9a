#pragma once

#include <QString>

// The slots are COM1 to kSlotCount.
inline constexpr int kSlotCount = 4;

// Which device each of the slots COM1 to COM4 names, and whether it is there.
class PortDirectory
{
public:
    virtual ~PortDirectory() = default;
    // The device path (or address) slot `commPort` names, or empty when it names none.
    virtual QString deviceName(int commPort) const = 0;
    // Whether the slot resolves to a device that exists now.
    virtual bool isPresent(int commPort) const = 0;
};
