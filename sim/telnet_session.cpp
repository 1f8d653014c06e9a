#include "sim/telnet_session.h"

#include <utility>

namespace sim {

using namespace telnet;

namespace {

// Longer subnegotiations are cut here; no COM-PORT command comes near it.
constexpr qsizetype kMaxSubnegotiation = 1024;

bool agreeable(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

} // namespace

void TelnetSession::feed(QByteArrayView bytes)
{
    for (char c : bytes) {
        const quint8 byte = quint8(c);
        switch (m_state) {
        case State::Data:
            if (byte == kIac)
                m_state = State::Iac;
            else
                m_listener.hostData(byte);
            break;
        case State::Iac:
            command(byte);
            break;
        case State::Option:
            m_state = State::Data;
            option(m_verb, byte);
            break;
        case State::Subnegotiation:
            if (byte == kIac)
                m_state = State::SubnegotiationIac;
            else if (m_subnegotiation.size() < kMaxSubnegotiation)
                m_subnegotiation.append(char(byte));
            break;
        case State::SubnegotiationIac:
            if (byte == kIac) {
                m_state = State::Subnegotiation;
                if (m_subnegotiation.size() < kMaxSubnegotiation)
                    m_subnegotiation.append(char(kIac));
            } else if (byte == kSe) {
                m_state = State::Data;
                endSubnegotiation();
            } else {
                // A client that forgot IAC SE: the subnegotiation is dropped, the command counts.
                command(byte);
            }
            break;
        }
    }
}

// The byte after an IAC outside a subnegotiation.
void TelnetSession::command(quint8 byte)
{
    m_state = State::Data;
    switch (byte) {
    case kIac:
        m_listener.hostData(kIac);
        break;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
        m_verb = byte;
        m_state = State::Option;
        break;
    case kSb:
        m_subnegotiation.clear();
        m_state = State::Subnegotiation;
        break;
    default:
        break; // NOP, GA, break, AYT and the like mean nothing to a serial line here
    }
}

void TelnetSession::option(quint8 verb, quint8 option)
{
    const bool positive = verb == kWill || verb == kDo;
    const bool hisSide = verb == kWill || verb == kWont;
    std::bitset<256> &enabled = hisSide ? m_him : m_us;
    if (enabled[option] == positive)
        return;
    const auto reply = [this, option](quint8 answer) {
        m_output += char(kIac);
        m_output += char(answer);
        m_output += char(option);
    };
    if (positive && !agreeable(option)) {
        // Refused once only: the option's state does not change, so a client that asks again
        // and again would otherwise be answered without end, and may never read the answers.
        std::bitset<256> &refused = hisSide ? m_himRefused : m_usRefused;
        if (!refused[option])
            reply(hisSide ? kDont : kWont);
        refused[option] = true;
        return;
    }
    enabled[option] = positive;
    if (hisSide)
        reply(positive ? kDo : kDont);
    else
        reply(positive ? kWill : kWont);
}

void TelnetSession::endSubnegotiation()
{
    if (!m_subnegotiation.isEmpty() && quint8(m_subnegotiation.at(0)) == kComPort)
        m_listener.comPortCommand(m_subnegotiation.mid(1));
}

void TelnetSession::sendData(QByteArrayView bytes)
{
    appendEscaped(bytes);
}

void TelnetSession::sendComPort(QByteArrayView payload)
{
    m_output += char(kIac);
    m_output += char(kSb);
    m_output += char(kComPort);
    appendEscaped(payload);
    m_output += char(kIac);
    m_output += char(kSe);
}

QByteArray TelnetSession::takeOutput()
{
    return std::exchange(m_output, {});
}

void TelnetSession::appendEscaped(QByteArrayView bytes)
{
    for (char c : bytes) {
        m_output += c;
        if (quint8(c) == kIac)
            m_output += c;
    }
}

} // namespace sim
