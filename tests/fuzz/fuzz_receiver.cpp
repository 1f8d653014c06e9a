// Feeds the reply receiver arbitrary bytes arriving with arbitrary gaps, in virtual time, and
// checks what it promises about every reply.
#include "link/event_pump.h"
#include "link/link.h"
#include "link/virtual_clock.h"
#include "link/waits.h"
#include "tests/support/scripted_port.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VirtualClock clock(86399.9); // every run crosses midnight somewhere
    ScriptedPort port(clock);
    NullEventPump pump;

    // Input: pairs of (gap in milliseconds, byte). The first gap also tests the first-byte limit.
    QByteArray sent;
    double at = 0;
    double firstAt = -1;
    for (size_t i = 0; i + 1 < size; i += 2) {
        at += data[i] * 0.001;
        if (firstAt < 0)
            firstAt = at;
        const char byte = char(data[i + 1]);
        port.arriveAt(at, QByteArray(1, byte));
        sent.append(byte);
    }

    const Reply reply = RecebeResposta(Link{port, clock, pump}, 0.1);

    check(reply.status.isEmpty() || reply.status == kStatusOk || reply.status == kStatusTimeout ||
          reply.status == kStatusBcc);
    check(sent.startsWith(reply.text));
    if (reply.status == kStatusBcc || reply.status == kStatusTimeout)
        check(reply.text.isEmpty());
    // The limit covers only the first byte; a byte within a poll of the deadline may go either way.
    if (sent.isEmpty() || firstAt > 0.1025)
        check(reply.status == kStatusTimeout);
    else if (firstAt < 0.0995)
        check(reply.status != kStatusTimeout);
    return 0;
}
