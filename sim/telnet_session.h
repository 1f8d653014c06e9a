#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <bitset>

namespace sim {

// Telnet (RFC 854) codes that the serial server uses. The host's client has its own: sharing them
// would let a wrong code on both sides agree with itself, where two copies fail the exchange.
namespace telnet {
constexpr quint8 kIac = 255;
constexpr quint8 kDont = 254;
constexpr quint8 kDo = 253;
constexpr quint8 kWont = 252;
constexpr quint8 kWill = 251;
constexpr quint8 kSb = 250;
constexpr quint8 kSe = 240;

constexpr quint8 kBinary = 0;
constexpr quint8 kSuppressGoAhead = 3;
constexpr quint8 kComPort = 44; // RFC 2217
} // namespace telnet

// The server's side of one Telnet connection. It asks for nothing and answers the client's
// requests: BINARY, SUPPRESS-GO-AHEAD and COM-PORT are agreed both ways, every other option is
// refused. It answers a request only when it changes an option's state, so that two ends that
// both agree cannot loop, and refuses an option once, so that a client cannot make it talk
// without end. Data passes untouched but for IAC doubling, with BINARY agreed or not,
// as clients of the COM-PORT option expect.
class TelnetSession
{
public:
    class Listener
    {
    public:
        virtual void hostData(quint8 byte) = 0;
        // The payload of a COM-PORT subnegotiation, IAC undoubled: the command and its value.
        virtual void comPortCommand(const QByteArray &payload) = 0;

    protected:
        ~Listener() = default;
    };

    explicit TelnetSession(Listener &listener)
        : m_listener(listener)
    {}

    // Decodes the client's bytes in order; a sequence cut between two calls goes on in the next.
    void feed(QByteArrayView bytes);
    // Device data for the client, IAC doubled.
    void sendData(QByteArrayView bytes);
    // A COM-PORT subnegotiation for the client with this payload (server command and value).
    void sendComPort(QByteArrayView payload);
    // What is to go to the client, in order, since the last call.
    QByteArray takeOutput();

private:
    enum class State { Data, Iac, Option, Subnegotiation, SubnegotiationIac };

    void command(quint8 byte);
    void option(quint8 verb, quint8 option);
    void endSubnegotiation();
    void appendEscaped(QByteArrayView bytes);

    Listener &m_listener;
    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_subnegotiation;   // option code, then the payload
    std::bitset<256> m_us;         // options in effect on the server's side
    std::bitset<256> m_him;        // options in effect on the client's side
    std::bitset<256> m_usRefused;  // options already refused on the server's side
    std::bitset<256> m_himRefused; // options already refused on the client's side
    QByteArray m_output;
};

} // namespace sim
