// Feeds the simulator's Telnet session a client's arbitrary bytes, with its COM-PORT control
// answering as the server does, and checks what it promises: the same result however the stream
// is split, bounded subnegotiations and answers, at most one answer per request, a refusal once
// per option, and no answer to an answer.
#include "com_port_control.h"
#include "telnet_session.h"

#include <QByteArrayList>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

using namespace sim;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The server's side of a connection without the device: data is kept, commands applied.
class Server final : public TelnetSession::Listener
{
public:
    void hostData(quint8 byte) override { events.append(QByteArray(1, 'd') + char(byte)); }
    void comPortCommand(const QByteArray &payload) override
    {
        check(payload.size() < 1024);
        events.append(QByteArray(1, 's') + payload);
        ++commands;
        const QByteArray answer = port.apply(payload);
        if (answer.isEmpty())
            return;
        // An answer is the command's own, plus the server's offset.
        check(!payload.isEmpty() &&
              quint8(answer[0]) == quint8(payload[0]) + comport::kServerOffset);
        session.sendComPort(answer);
    }

    TelnetSession session{*this};
    ComPortControl port;
    QByteArrayList events;
    int commands = 0;
};

bool isNegotiation(quint8 verb)
{
    return verb >= telnet::kWill && verb <= telnet::kDont;
}

// Our last answer per side (kWill for ours, kDo for the client's) and option.
using LastAnswers = std::map<std::pair<quint8, quint8>, quint8>;

// Takes the negotiation answers out of `output`, which holds nothing else.
void remember(LastAnswers &last, const QByteArray &output)
{
    for (qsizetype i = 0; i + 2 < output.size(); i += 3) {
        const quint8 verb = quint8(output[i + 1]);
        const bool ours = verb == telnet::kWill || verb == telnet::kWont;
        last[{ours ? telnet::kWill : telnet::kDo, quint8(output[i + 2])}] = verb;
    }
}

QByteArray confirmation(quint8 verb, quint8 option)
{
    const quint8 agreed = verb == telnet::kWill   ? telnet::kDo
                          : verb == telnet::kWont ? telnet::kDont
                          : verb == telnet::kDo   ? telnet::kWill
                                                  : telnet::kWont;
    return QByteArray(1, char(telnet::kIac)) + char(agreed) + char(option);
}

// Ends whatever sequence the input left open: NUL ends an option or a command, IAC SE a
// subnegotiation (an unknown command: no answer).
const QByteArray kReset("\0\xff\xf0", 3);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    Server single;
    QByteArray output;
    LastAnswers lastAnswer;
    std::bitset<256> refusedUs;
    std::bitset<256> refusedHim;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const int commandsBefore = single.commands;
        single.session.feed(input.sliced(i, 1));
        const QByteArray out = single.session.takeOutput();
        output += out;
        if (out.isEmpty())
            continue;
        check(out.size() <= 32); // the longest answer is the signature's
        check(uchar(out[0]) == telnet::kIac);
        if (single.commands > commandsBefore) {
            // One COM-PORT command, one answer.
            check(single.commands == commandsBefore + 1);
            check(uchar(out[1]) == telnet::kSb && out.endsWith("\xff\xf0"));
            continue;
        }
        // One negotiation answer, to the negotiation this byte ended.
        check(out.size() == 3 && i >= 2 && uchar(input[i - 2]) == telnet::kIac);
        const quint8 request = quint8(input[i - 1]);
        const quint8 verb = quint8(out[1]);
        const quint8 option = quint8(input[i]);
        check(isNegotiation(request) && isNegotiation(verb) && quint8(out[2]) == option);
        const bool aboutUs = request == telnet::kDo || request == telnet::kDont;
        check(aboutUs == (verb == telnet::kWill || verb == telnet::kWont));
        const bool positive = request == telnet::kDo || request == telnet::kWill;
        if (positive && (verb == telnet::kWont || verb == telnet::kDont)) {
            std::bitset<256> &refused = aboutUs ? refusedUs : refusedHim;
            check(!refused[option]);
            refused[option] = true;
        }
        remember(lastAnswer, out);
    }

    Server chunked;
    QByteArray chunkedOutput;
    qsizetype at = 0;
    while (at < input.size()) {
        const qsizetype n = std::min<qsizetype>(input.size() - at, 1 + quint8(input[at]) % 7);
        chunked.session.feed(input.sliced(at, n));
        chunkedOutput += chunked.session.takeOutput();
        at += n;
    }
    check(chunked.events == single.events);
    check(chunkedOutput == output);
    check(chunked.port.line() == single.port.line() &&
          chunked.port.suspended() == single.port.suspended());

    // A client that agrees with every answer the server gave is not answered again.
    single.session.feed(kReset);
    const QByteArray resetOutput = single.session.takeOutput();
    if (!resetOutput.startsWith("\xff\xfa"))
        remember(lastAnswer, resetOutput);
    QByteArray confirmations;
    for (const auto &[key, verb] : lastAnswer)
        confirmations += confirmation(verb, key.second);
    single.session.feed(confirmations);
    check(single.session.takeOutput().isEmpty());
    return 0;
}
