/*
 * Applies COM-PORT subnegotiation payloads to a simulated serial line. apply takes the first byte
 * as the command code and the rest as its value, and drops a malformed command without an answer.
 * A valid command updates the line or the control flags and is answered with the code plus
 * kServerOffset and the value now in use. The flow-control suspend and resume commands only set
 * m_suspended. The signature is answered once per connection.
 */
#include "sim/com_port_control.h"

#include <QtEndian>
#include <limits>
#include <utility>

namespace sim {

using namespace comport;

namespace {

const QByteArray kSignatureText = QByteArrayLiteral("varlo-sim");
// The parity codes 1 to 5 in order.
constexpr char kParities[] = {'n', 'o', 'e', 'm', 's'};

// SET-CONTROL values.
constexpr quint8 kAskOutboundFlow = 0;
constexpr quint8 kNoOutboundFlow = 1;
constexpr quint8 kHardwareOutboundFlow = 3;
constexpr quint8 kAskBreak = 4;
constexpr quint8 kBreakOn = 5;
constexpr quint8 kBreakOff = 6;
constexpr quint8 kAskDtr = 7;
constexpr quint8 kDtrOn = 8;
constexpr quint8 kDtrOff = 9;
constexpr quint8 kAskRts = 10;
constexpr quint8 kRtsOn = 11;
constexpr quint8 kRtsOff = 12;
constexpr quint8 kAskInboundFlow = 13;
constexpr quint8 kNoInboundFlow = 14;
constexpr quint8 kHardwareInboundFlow = 16;
constexpr quint8 kDcdOutboundFlow = 17;
constexpr quint8 kDtrInboundFlow = 18;
constexpr quint8 kDsrOutboundFlow = 19;

// Adds kServerOffset to the client's code. For example, SET-BAUDRATE (1) is answered as 101.
QByteArray answer(quint8 command, QByteArray value)
{
    return char(command + kServerOffset) + value;
}

QByteArray byte(quint8 value)
{
    return QByteArray(1, char(value));
}

} // namespace

QByteArray ComPortControl::apply(const QByteArray &command)
{
    if (command.isEmpty())
        return {};
    const quint8 code = quint8(command.at(0));
    const QByteArray value = command.mid(1);
    if (code == kSetBaudRate) {
        if (value.size() != 4)
            return {};
        // The speed is four big-endian bytes. A speed of 0 asks for the current value, and a speed
        // above int's range is kept out; both are answered with the speed in use. For example, 00
        // 00 25 80 sets 9600 and is answered 65 00 00 25 80.
        const quint32 speed = qFromBigEndian<quint32>(value.constData());
        if (speed > 0 && speed <= quint32(std::numeric_limits<int>::max()))
            m_line.speed = int(speed);
        char inUse[4];
        qToBigEndian<quint32>(quint32(m_line.speed), inUse);
        return answer(code, QByteArray(inUse, 4));
    }
    // The value check comes first, so a malformed signature request is dropped without using up
    // the single answer.
    if (code == kSignature) {
        // Told once: the answer is longer than the question, and a client that asks without end
        // and never reads would have us queue three bytes for each of its own.
        if (!value.isEmpty() || std::exchange(m_signatureTold, true))
            return {};
        return answer(code, kSignatureText);
    }
    // Takes no answer, whatever value follows.
    if (code == kFlowControlSuspend || code == kFlowControlResume) {
        m_suspended = code == kFlowControlSuspend;
        return {};
    }
    // Every remaining command needs exactly one value byte.
    if (value.size() != 1)
        return {};
    const quint8 v = quint8(value.at(0));
    switch (code) {
    case kSetDataSize:
        // An ask (0) or an out-of-range size leaves the data bits unchanged, and the answer
        // reports the bits kept.
        if (v >= 5 && v <= 8)
            m_line.dataBits = v;
        return answer(code, byte(quint8(m_line.dataBits)));
    case kSetParity:
        if (v >= 1 && v <= std::size(kParities))
            m_line.parity = kParities[v - 1];
        // The stored parity letter is turned back into its code by its index plus one; for
        // example, 'e' is answered as 3.
        return answer(code, byte(quint8(QByteArrayView(kParities).indexOf(m_line.parity) + 1)));
    case kSetStopSize:
        if (v == 1 || v == 2)
            m_line.stopBits = v;
        return answer(code, byte(quint8(m_line.stopBits)));
    case kSetControl: {
        const QByteArray inUse = control(v);
        return inUse.isEmpty() ? QByteArray() : answer(code, inUse);
    }
    case kSetLineStateMask:
    case kSetModemStateMask:
    case kPurgeData:
        // No line or modem state ever changes here, and nothing waits in a buffer: nothing to do.
        return answer(code, value);
    default:
        return {};
    }
}

// The value in use for a SET-CONTROL value, or empty for one RFC 2217 does not define.
QByteArray ComPortControl::control(quint8 value)
{
    switch (value) {
    case kAskOutboundFlow:
    case kDcdOutboundFlow:
    case kDsrOutboundFlow:
        return byte(kNoOutboundFlow);
    case kAskInboundFlow:
    case kDtrInboundFlow:
        return byte(kNoInboundFlow);
    // Break, DTR and RTS store the new state, then fall through to the ask case, which reports
    // that state. An ask on its own changes nothing.
    case kBreakOn:
    case kBreakOff:
        m_break = value == kBreakOn;
        [[fallthrough]];
    case kAskBreak:
        return byte(m_break ? kBreakOn : kBreakOff);
    case kDtrOn:
    case kDtrOff:
        m_dtr = value == kDtrOn;
        [[fallthrough]];
    case kAskDtr:
        return byte(m_dtr ? kDtrOn : kDtrOff);
    case kRtsOn:
    case kRtsOff:
        m_rts = value == kRtsOn;
        [[fallthrough]];
    case kAskRts:
        return byte(m_rts ? kRtsOn : kRtsOff);
    default:
        // Any other outbound setting within 1 to 3 is answered as 1, and any inbound setting
        // within 14 to 16 as 14, because the port has no flow control. Values of 20 and above get
        // no answer.
        if (value >= kNoOutboundFlow && value <= kHardwareOutboundFlow)
            return byte(kNoOutboundFlow);
        if (value >= kNoInboundFlow && value <= kHardwareInboundFlow)
            return byte(kNoInboundFlow);
        return {};
    }
}

} // namespace sim
