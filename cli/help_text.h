#pragma once

#include <QString>

namespace cli {

// What varloctl --help prints.
QString helpText();

} // namespace cli
