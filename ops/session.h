#pragma once

#include "link/link.h"
#include "ops/device_view.h"

#include <QString>

namespace ops {

// What one device operation works with: the link to the device, the windows it reports to, and
// `ConfigAtual`, the settings at which the device was last found or last written.
struct Session
{
    Link link;
    DeviceView &view;
    QString &ConfigAtual;
};

} // namespace ops
