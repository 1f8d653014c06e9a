#pragma once

// What a thread does while the link waits for the device: turns its event loop, so that windows
// repaint and react, and sleeps until there is something to look at.
class EventPump
{
public:
    virtual ~EventPump() = default;

    // One turn of the event loop: dispatches what is pending and returns at once.
    virtual void processEvents() = 0;
    // Sleeps until `descriptor` is readable (or also writable, when asked), an event for this
    // thread arrives, or about `seconds` have passed, whichever comes first; it may return sooner.
    // A negative descriptor leaves only the events and the time. This one sleeps in poll() on the
    // descriptor alone: a thread without windows has no events to wake for.
    virtual void waitFor(int descriptor, bool forWriting, double seconds);
};

// A program without windows, or a worker thread.
class NullEventPump final : public EventPump
{
public:
    void processEvents() override {}
};

// The window thread: its waits dispatch the windows' events as they come.
class QtEventPump final : public EventPump
{
public:
    void processEvents() override;
    void waitFor(int descriptor, bool forWriting, double seconds) override;
};
