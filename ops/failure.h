#pragma once

class LinkError;

namespace ops {

class DeviceView;

// Any failure but a port held by another program: the message, then the windows close and the
// program ends.
void reportUnexpected(DeviceView &view, const LinkError &error);

} // namespace ops
