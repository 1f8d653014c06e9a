#pragma once

namespace cli {

// Whether the user asked a long run (write --repeat) to end: SIGINT or SIGTERM.
class StopSignals
{
public:
    virtual ~StopSignals() = default;
    // From now on SIGINT and SIGTERM ask for the end instead of ending the process.
    virtual void watch() = 0;
    virtual bool requested() const = 0;
};

// The process's own signals. One per process.
class ProcessStopSignals final : public StopSignals
{
public:
    void watch() override;
    bool requested() const override;
};

} // namespace cli
