#pragma once

// One turn of the event loop: what lets windows repaint and react while the link waits for the
// device. A program without windows (or a worker thread) uses NullEventPump.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void processEvents() = 0;
};

class NullEventPump final : public EventPump
{
public:
    void processEvents() override {}
};

class QtEventPump final : public EventPump
{
public:
    void processEvents() override;
};
