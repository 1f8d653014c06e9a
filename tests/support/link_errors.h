#pragma once

#include "link/link_error.h"

#include <functional>
#include <optional>

// The LinkError that `call` raised; none when it returned.
std::optional<LinkError> linkErrorOf(const std::function<void()> &call);

// The number of the LinkError that `call` raised; 0 when it returned.
int linkErrorNumber(const std::function<void()> &call);
