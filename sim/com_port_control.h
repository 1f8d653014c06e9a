#pragma once

#include "sim/line.h"

#include <QByteArray>

namespace sim {

// COM-PORT (RFC 2217) command codes as the client sends them; the server answers with the
// same command plus kServerOffset. Kept apart from the host's client's codes for the same reason
// as the Telnet codes.
namespace comport {
constexpr quint8 kSignature = 0;
constexpr quint8 kSetBaudRate = 1;
constexpr quint8 kSetDataSize = 2;
constexpr quint8 kSetParity = 3;
constexpr quint8 kSetStopSize = 4;
constexpr quint8 kSetControl = 5;
constexpr quint8 kFlowControlSuspend = 8;
constexpr quint8 kFlowControlResume = 9;
constexpr quint8 kSetLineStateMask = 10;
constexpr quint8 kSetModemStateMask = 11;
constexpr quint8 kPurgeData = 12;
constexpr quint8 kServerOffset = 100;
} // namespace comport

// The server's serial port as the client sets it with COM-PORT commands. It runs any speed,
// 5 to 8 data bits, parity none, odd, even, mark or space, and 1 or 2 stop bits (not 1.5),
// without flow control. Every command that sets or asks for a value is answered with the value
// in use, so that a value the port cannot take comes back as the one it keeps; the signature is
// told once per connection.
class ComPortControl
{
public:
    // 9600,n,8,1 until the client sets it.
    const Line &line() const { return m_line; }
    // The client asked the server to hold its data until it resumes.
    bool suspended() const { return m_suspended; }

    // The payload of the answer (server command and value), or empty when there is none: for an
    // unknown or malformed command, and for those that take no answer.
    QByteArray apply(const QByteArray &command);

private:
    QByteArray control(quint8 value);

    Line m_line;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_break = false;
    bool m_suspended = false;
    bool m_signatureTold = false;
};

} // namespace sim
