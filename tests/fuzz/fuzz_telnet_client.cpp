// Feeds the client's Telnet parser a server's arbitrary bytes, as our open leaves it (COM-PORT,
// BINARY and SUPPRESS-GO-AHEAD requested), with the COM-PORT answers collected for a line, and
// checks what it promises: the same result however the stream is split, bounded subnegotiations,
// at most one answer per request, a refusal once per option, and no answer to an answer.
#include "com_port_option.h"
#include "line_settings.h"
#include "telnet_parser.h"

#include <QByteArrayList>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

using Side = TelnetParser::Side;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// What the parser hands on, in order, with the line's answers taken as our open takes them.
class Client final : public TelnetParser::Listener
{
public:
    Client()
        : parser(*this)
        , answers(LineSettings::parse(QStringLiteral("19200,e,7,2")))
    {
        parser.request(Side::Us, telnet::kComPort);
        for (uchar option : {telnet::kBinary, telnet::kSuppressGoAhead}) {
            parser.request(Side::Us, option);
            parser.request(Side::Him, option);
        }
        parser.takeAnswers();
    }

    void telnetData(char byte) override { events.append(QByteArray(1, 'd') + byte); }
    void telnetSubnegotiation(uchar option, const QByteArray &payload) override
    {
        check(payload.size() <= TelnetParser::kMaxSubnegotiation);
        events.append(QByteArray(1, 's') + char(option) + payload);
        if (option != telnet::kComPort)
            return;
        // The first answer to each command counts: once complete, nothing changes the verdict.
        const bool wasComplete = answers.complete();
        const QStringList before = answers.differences();
        answers.take(payload);
        if (wasComplete)
            check(answers.complete() && answers.differences() == before);
    }

    TelnetParser parser;
    comport::SettingsAnswers answers;
    QByteArrayList events;
};

bool isNegotiation(uchar verb)
{
    return verb >= telnet::kWill && verb <= telnet::kDont;
}

// Whether `verb` from us answers `request` from the server about the same side.
bool answers(uchar verb, uchar request)
{
    const bool aboutUs = request == telnet::kDo || request == telnet::kDont;
    return aboutUs ? (verb == telnet::kWill || verb == telnet::kWont)
                   : (verb == telnet::kDo || verb == telnet::kDont);
}

// The server's confirmation of one of our answers: it agrees that the option is as we said.
QByteArray confirmation(uchar verb, uchar option)
{
    const uchar agreed = verb == telnet::kWill   ? telnet::kDo
                         : verb == telnet::kWont ? telnet::kDont
                         : verb == telnet::kDo   ? telnet::kWill
                                                 : telnet::kWont;
    return QByteArray(1, char(telnet::kIac)) + char(agreed) + char(option);
}

// Our last answer per side (kWill for ours, kDo for the server's) and option.
using LastAnswers = std::map<std::pair<uchar, uchar>, uchar>;

void remember(LastAnswers &last, const QByteArray &answers)
{
    for (qsizetype i = 0; i + 2 < answers.size(); i += 3) {
        const uchar verb = uchar(answers[i + 1]);
        const bool aboutUs = verb == telnet::kWill || verb == telnet::kWont;
        last[{aboutUs ? telnet::kWill : telnet::kDo, uchar(answers[i + 2])}] = verb;
    }
}

// Ends whatever sequence the input left open: NUL ends an option or a command, IAC SE a
// subnegotiation.
const QByteArray kReset("\0\xff\xf0", 3);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    // Byte by byte, each answer seen with the byte that asked for it.
    Client single;
    QByteArray answered;
    LastAnswers lastAnswer;
    std::bitset<256> refusedUs;
    std::bitset<256> refusedHim;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const uchar option = uchar(input[i]);
        const uchar request = i > 0 ? uchar(input[i - 1]) : 0;
        const Side side = request == telnet::kDo || request == telnet::kDont ? Side::Us : Side::Him;
        const bool ourRequestPending =
            single.parser.state(side, option) == TelnetParser::State::WantYes;
        single.parser.feed(input.sliced(i, 1));
        const QByteArray answer = single.parser.takeAnswers();
        answered += answer;
        if (answer.isEmpty())
            continue;
        // One answer, to the negotiation this byte ended, which was not a reply to our request.
        check(answer.size() == 3 && uchar(answer[0]) == telnet::kIac);
        const uchar verb = uchar(answer[1]);
        check(isNegotiation(verb) && uchar(answer[2]) == option);
        check(i >= 2 && uchar(input[i - 2]) == telnet::kIac && isNegotiation(request));
        check(answers(verb, request) && !ourRequestPending);
        if (verb == telnet::kWont || verb == telnet::kDont) {
            std::bitset<256> &refused = verb == telnet::kWont ? refusedUs : refusedHim;
            const bool positiveRequest = request == telnet::kDo || request == telnet::kWill;
            if (positiveRequest) {
                check(!refused[option]);
                refused[option] = true;
            }
        }
        remember(lastAnswer, answer);
    }

    // In chunks cut where the input's own bytes say: the same events and answers.
    Client chunked;
    QByteArray chunkedAnswers;
    qsizetype at = 0;
    while (at < input.size()) {
        const qsizetype n = std::min<qsizetype>(input.size() - at, 1 + uchar(input[at]) % 7);
        chunked.parser.feed(input.sliced(at, n));
        chunkedAnswers += chunked.parser.takeAnswers();
        at += n;
    }
    check(chunked.events == single.events);
    check(chunkedAnswers == answered);

    // The server agreeing to every answer we gave is not answered again.
    single.parser.feed(kReset);
    remember(lastAnswer, single.parser.takeAnswers());
    QByteArray confirmations;
    for (const auto &[key, verb] : lastAnswer)
        confirmations += confirmation(verb, key.second);
    single.parser.feed(confirmations);
    check(single.parser.takeAnswers().isEmpty());
    return 0;
}
