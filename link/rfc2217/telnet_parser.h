#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <bitset>

namespace telnet {
constexpr uchar kIac = 255;
constexpr uchar kDont = 254;
constexpr uchar kDo = 253;
constexpr uchar kWont = 252;
constexpr uchar kWill = 251;
constexpr uchar kSb = 250;
constexpr uchar kSe = 240;

constexpr uchar kBinary = 0;
constexpr uchar kEcho = 1;
constexpr uchar kSuppressGoAhead = 3;
constexpr uchar kComPort = 44;
} // namespace telnet

// The client side of a Telnet connection, one byte at a time so that a read may end anywhere:
// it takes the data apart from the commands, answers option negotiations and hands on
// subnegotiations. We agree to BINARY and SUPPRESS-GO-AHEAD both ways and to perform COM-PORT;
// everything else is refused. Per option and side it keeps the state of RFC 1143, so a reply to
// one of our requests is never answered and two peers cannot talk each other into a loop; an
// option is refused once, however often the peer asks.
class TelnetParser
{
public:
    // Told of every data byte and every complete subnegotiation, in the order they arrive.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void telnetData(char byte) = 0;
        virtual void telnetSubnegotiation(uchar option, const QByteArray &payload) = 0;
    };

    enum class Side { Us, Him };
    enum class State { No, Yes, WantYes };

    // Longer subnegotiations are cut to this size; nothing we read from one is longer.
    static constexpr qsizetype kMaxSubnegotiation = 256;

    explicit TelnetParser(Listener &listener)
        : m_listener(listener)
    {}

    void feed(QByteArrayView bytes);

    // Asks the peer to let us (Us: WILL) or it (Him: DO) perform `option`.
    void request(Side side, uchar option);
    State state(Side side, uchar option) const;

    // Negotiation bytes to send to the peer, in order; taking them empties the queue.
    QByteArray takeAnswers();

    // Data bytes as they go on the wire: IAC doubled, and CR followed by NUL unless the peer
    // agreed that we send BINARY.
    QByteArray encodeData(QByteArrayView data) const;
    static QByteArray subnegotiation(uchar option, QByteArrayView payload);

private:
    enum class Parse { Data, Iac, Negotiate, SbOption, SbData, SbIac };

    void byte(uchar b);
    void command(uchar b);
    void negotiate(uchar verb, uchar option);
    void receiveOffer(Side side, uchar option, bool positive);
    std::bitset<256> &refusedFor(Side side);
    void send(uchar verb, uchar option);
    void data(uchar b);

    Listener &m_listener;
    Parse m_parse = Parse::Data;
    uchar m_verb = 0;
    uchar m_sbOption = 0;
    QByteArray m_sbPayload;
    bool m_afterCr = false;
    std::array<State, 256> m_us{};
    std::array<State, 256> m_him{};
    std::bitset<256> m_usRefused;
    std::bitset<256> m_himRefused;
    QByteArray m_answers;
};
