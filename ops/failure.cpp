#include "failure.h"

#include "device_view.h"
#include "link_error.h"

namespace ops {

void reportUnexpected(DeviceView &view, const LinkError &error)
{
    view.showUnexpectedError(error.number(), error.description());
    view.closeWindows();
}

} // namespace ops
