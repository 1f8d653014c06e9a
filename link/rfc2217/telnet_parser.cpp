/*
 * Implements a byte-by-byte Telnet state machine. feed passes each byte to byte(), whose Parse
 * state says whether it is data, a command, a negotiated option or subnegotiation content. Data
 * reaches the listener through data(), and completed subnegotiations reach it directly. WILL,
 * WONT, DO and DONT go to receiveOffer, which updates the per-side state arrays and queues replies
 * in m_answers until the caller takes them with takeAnswers. encodeData and subnegotiation build
 * the bytes that go out.
 */
#include "link/rfc2217/telnet_parser.h"

#include <utility>

using namespace telnet;

namespace {

bool accepted(TelnetParser::Side side, uchar option)
{
    // A server's WILL COM-PORT is refused: only we perform that option.
    if (option == kBinary || option == kSuppressGoAhead)
        return true;
    return side == TelnetParser::Side::Us && option == kComPort;
}

void appendEscaped(QByteArray &out, uchar b)
{
    // A data 0xFF goes out as FF FF so the peer does not read it as IAC.
    out.append(char(b));
    if (b == kIac)
        out.append(char(kIac));
}

} // namespace

void TelnetParser::feed(QByteArrayView bytes)
{
    for (char b : bytes)
        byte(uchar(b));
}

void TelnetParser::request(Side side, uchar option)
{
    // The arrays hold 256 entries, so every option byte has its own state.
    State &state = (side == Side::Us ? m_us : m_him)[option];
    // Only from No: a second request while one is pending or granted would send a duplicate.
    if (state != State::No)
        return;
    state = State::WantYes;
    send(side == Side::Us ? kWill : kDo, option);
}

TelnetParser::State TelnetParser::state(Side side, uchar option) const
{
    return (side == Side::Us ? m_us : m_him)[option];
}

QByteArray TelnetParser::takeAnswers()
{
    return std::exchange(m_answers, {});
}

QByteArray TelnetParser::encodeData(QByteArrayView data) const
{
    // Our own BINARY decides how we send; data() uses the peer's to decide how we read.
    const bool binary = m_us[kBinary] == State::Yes;
    QByteArray out;
    out.reserve(data.size() + 16);
    for (char c : data) {
        appendEscaped(out, uchar(c));
        // Without BINARY a carriage return travels as CR NUL, so "\r" becomes 0D 00.
        if (c == '\r' && !binary)
            out.append('\0');
    }
    return out;
}

QByteArray TelnetParser::subnegotiation(uchar option, QByteArrayView payload)
{
    QByteArray out;
    out.append(char(kIac)).append(char(kSb)).append(char(option));
    for (char c : payload)
        appendEscaped(out, uchar(c));
    out.append(char(kIac)).append(char(kSe));
    return out;
}

void TelnetParser::byte(uchar b)
{
    switch (m_parse) {
    case Parse::Data:
        if (b == kIac)
            m_parse = Parse::Iac;
        else
            data(b);
        break;
    case Parse::Iac:
        command(b);
        break;
    case Parse::Negotiate:
        m_parse = Parse::Data;
        negotiate(m_verb, b);
        break;
    case Parse::SbOption:
        m_sbOption = b;
        m_sbPayload.clear();
        m_parse = Parse::SbData;
        break;
    case Parse::SbData:
        if (b == kIac)
            m_parse = Parse::SbIac;
        else if (m_sbPayload.size() < kMaxSubnegotiation)
            m_sbPayload.append(char(b));
        break;
    case Parse::SbIac:
        // IAC IAC inside a subnegotiation is an escaped 0xFF belonging to the payload.
        if (b == kIac) {
            if (m_sbPayload.size() < kMaxSubnegotiation)
                m_sbPayload.append(char(b));
            m_parse = Parse::SbData;
        } else if (b == kSe) {
            m_parse = Parse::Data;
            m_listener.telnetSubnegotiation(m_sbOption, m_sbPayload);
        } else {
            // A command inside a subnegotiation ends it unfinished: drop it, obey the command.
            command(b);
        }
        break;
    }
}

void TelnetParser::command(uchar b)
{
    // Reset first, so that an unknown command returns to data.
    m_parse = Parse::Data;
    if (b == kIac) {
        data(b);
    } else if (b == kSb) {
        m_parse = Parse::SbOption;
    } else if (b >= kWill && b <= kDont) {
        m_verb = b;
        m_parse = Parse::Negotiate;
    }
    // NOP, GA, DM, BRK and the like carry nothing for a serial line.
}

void TelnetParser::negotiate(uchar verb, uchar option)
{
    // DO and DONT concern what we perform, WILL and WONT what the peer performs.
    if (verb == kDo || verb == kDont)
        receiveOffer(Side::Us, option, verb == kDo);
    else
        receiveOffer(Side::Him, option, verb == kWill);
}

void TelnetParser::receiveOffer(Side side, uchar option, bool positive)
{
    State &state = (side == Side::Us ? m_us : m_him)[option];
    const uchar yes = side == Side::Us ? kWill : kDo;
    const uchar no = side == Side::Us ? kWont : kDont;
    switch (state) {
    case State::No:
        // A refusal of something already off needs no reply, which keeps two peers from answering
        // each other forever.
        if (!positive)
            break;
        if (accepted(side, option)) {
            state = State::Yes;
            send(yes, option);
        } else if (std::bitset<256> &refused = refusedFor(side); !refused[option]) {
            // Refused once only: a server that asks again and again is not answered, so that it
            // cannot fill our outgoing queue while we open.
            refused[option] = true;
            send(no, option);
        }
        break;
    case State::Yes:
        if (!positive) {
            state = State::No;
            send(no, option);
        }
        break;
    case State::WantYes:
        // The peer's answer to our own request: agreed or refused, never answered again.
        state = positive ? State::Yes : State::No;
        break;
    }
}

std::bitset<256> &TelnetParser::refusedFor(Side side)
{
    return side == Side::Us ? m_usRefused : m_himRefused;
}

void TelnetParser::send(uchar verb, uchar option)
{
    m_answers.append(char(kIac)).append(char(verb)).append(char(option));
}

void TelnetParser::data(uchar b)
{
    const bool binary = m_him[kBinary] == State::Yes;
    // Each byte clears the flag; the NUL right after a CR is dropped, so 0D 00 41 reaches the
    // listener as 0D 41.
    if (std::exchange(m_afterCr, false) && b == 0 && !binary)
        return;
    m_afterCr = b == '\r' && !binary;
    m_listener.telnetData(char(b));
}
