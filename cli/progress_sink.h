#pragma once

#include <QString>

namespace cli {

// Where each port's work shows how far it got: one row per port, in the order given.
// Called from the ports' threads.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    virtual void show(int row, const QString &text) = 0;
};

} // namespace cli
