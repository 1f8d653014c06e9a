#include "link/waits.h"

#include "link/clock.h"
#include "link/event_pump.h"
#include "link/protocol.h"
#include "link/serial_port.h"

namespace {

using wire::kAck;
using wire::kNak;
using wire::kProbe;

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

// Where the parse of an answer stands: before a frame, inside the data under the check byte, at
// the check byte itself.
enum class ParseState { BeforeFrame, FrameData, CheckByte };

// Waits for the first byte of the answer; false when the deadline passed without one. Only the
// first byte is under the time limit, and the deadline must be passed, not just reached.
bool awaitFirstByte(const Link &link, double start, double deadline)
{
    while (link.port.inBufferCount() == 0) {
        link.pump.processEvents();
        const double now = unwrapped(link.clock.secondsSinceMidnight(), start);
        if (now > deadline)
            return false;
        link.clock.sleepUntilInput(link.port, link.pump, deadline - now);
    }
    return true;
}

// Lets the line go quiet: kQuietPolls polls in a row that see no new byte, or kLongestCollection
// seconds on a line that never does.
void settle(const Link &link, double start)
{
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
}

// A lone probe echo or NAK, or bytes that end without a frame, are taken as they are; an ACK
// opens a frame whose last byte is the XOR of all before it, the ACK included. The events are
// turned once per byte, as the answer is read.
Reply parse(const Link &link, const QByteArray &buffer)
{
    Reply reply;
    ParseState state = ParseState::BeforeFrame;
    quint8 check = 0;
    for (qsizetype next = 0;;) {
        link.pump.processEvents();
        if (next == buffer.size())
            return reply;
        const char ch = buffer.at(next++);
        const bool emptyNow = next == buffer.size();
        switch (state) {
        case ParseState::BeforeFrame:
            reply.text.append(ch);
            if (ch == kProbe || ch == kNak || emptyNow) {
                reply.status = kStatusOk;
                return reply;
            }
            if (ch == kAck) {
                check ^= quint8(kAck);
                state = ParseState::FrameData;
            }
            break;
        case ParseState::FrameData:
            reply.text.append(ch);
            check ^= quint8(ch);
            if (buffer.size() - next == 1)
                state = ParseState::CheckByte;
            break;
        case ParseState::CheckByte:
            if (quint8(ch) != check) {
                reply.status = kStatusBcc;
                reply.text.clear();
            } else {
                reply.status = kStatusOk;
            }
            return reply;
        }
    }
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
    const double start = link.clock.secondsSinceMidnight();
    if (!awaitFirstByte(link, start, start + timeout))
        return {QByteArray(), kStatusTimeout};
    settle(link, start);
    QByteArray buffer = link.port.input();
    if (keepRight > 0)
        buffer = buffer.right(keepRight);
    return parse(link, buffer);
}
