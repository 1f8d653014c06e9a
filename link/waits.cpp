#include "waits.h"

#include "clock.h"
#include "event_pump.h"
#include "serial_port.h"

namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kProbe = 'U';
constexpr double kSettlePoll = 0.02;
constexpr int kQuietPolls = 3;
// No answer of the device lasts this long (its longest, 14 bytes at 1200 bit/s, takes 0.13 s): a
// line that is still busy after it is flooded, and waiting for it to go quiet could take forever.
constexpr double kLongestCollection = 1.0;

// Seconds since `start`, across midnight: a reading below the start is a reading of the next day.
double unwrapped(double now, double start)
{
    return now < start ? now + Clock::kSecondsPerDay : now;
}

} // namespace

void Espera(Clock &clock, double seconds)
{
    const double start = clock.secondsSinceMidnight();
    const double end = start + seconds;
    for (;;) {
        const double now = unwrapped(clock.secondsSinceMidnight(), start);
        if (now >= end)
            return;
        clock.sleep(end - now);
    }
}

Reply RecebeResposta(const Link &link, double timeout, int keepRight)
{
    Reply reply;
    bool done = false;
    const double start = link.clock.secondsSinceMidnight();
    const double deadline = start + timeout;

    // Only the first byte is under the time limit; the deadline must be passed, not just reached.
    // A wait that ran out does not ask the port once more.
    while (!done && link.port.inBufferCount() == 0) {
        link.pump.processEvents();
        const double now = unwrapped(link.clock.secondsSinceMidnight(), start);
        if (now > deadline) {
            reply.status = kStatusTimeout;
            done = true;
        } else {
            link.clock.sleepUntilInput(link.port, link.pump, deadline - now);
        }
    }
    if (done)
        return reply;

    int unchanged = 0;
    int last = link.port.inBufferCount();
    const double collectionEnd =
        unwrapped(link.clock.secondsSinceMidnight(), start) + kLongestCollection;
    while (unchanged < kQuietPolls &&
           unwrapped(link.clock.secondsSinceMidnight(), start) < collectionEnd) {
        Espera(link.clock, kSettlePoll);
        link.pump.processEvents();
        if (link.port.inBufferCount() == last) {
            ++unchanged;
        } else {
            unchanged = 0;
            last = link.port.inBufferCount();
        }
    }

    QByteArray buffer = link.port.input();
    if (keepRight > 0)
        buffer = buffer.right(keepRight);

    // State 1: before the frame; 2: frame data under the check; 3: the check byte itself.
    int state = 1;
    quint8 check = 0;
    qsizetype next = 0;
    while (!done) {
        link.pump.processEvents();
        if (next == buffer.size())
            break;
        const char ch = buffer.at(next++);
        const bool emptyNow = next == buffer.size();
        switch (state) {
        case 1:
            reply.text.append(ch);
            if (ch == kProbe || ch == kNak) {
                reply.status = kStatusOk;
                done = true;
            } else if (ch == kAck && !emptyNow) {
                check ^= quint8(kAck);
                state = 2;
            } else if (emptyNow) {
                reply.status = kStatusOk;
                done = true;
            }
            break;
        case 2:
            reply.text.append(ch);
            check ^= quint8(ch);
            if (buffer.size() - next == 1)
                state = 3;
            break;
        default:
            if (quint8(ch) != check) {
                reply.status = kStatusBcc;
                reply.text.clear();
            } else {
                reply.status = kStatusOk;
            }
            done = true;
            break;
        }
    }
    return reply;
}
