// Feeds the client's Telnet parser a server's arbitrary bytes, as our open leaves it (COM-PORT,
// BINARY and SUPPRESS-GO-AHEAD requested), with the COM-PORT answers collected for a line, and
// checks what it promises: the same result however the stream is split, bounded subnegotiations,
// at most one answer per request, a refusal once per option, and no answer to an answer.
#include "link/line_settings.h"
#include "link/rfc2217/com_port_option.h"
#include "link/rfc2217/telnet_parser.h"
#include "tests/fuzz/negotiation_answers.h"

#include <QByteArrayList>
#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    // Byte by byte, each answer seen with the byte that asked for it.
    Client single;
    QByteArray answered;
    fuzz::LastAnswers lastAnswers;
    fuzz::AnswerCheck answerCheck;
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
        check(answerCheck.sound(input.first(i + 1), answer) && !ourRequestPending);
        lastAnswers.take(answer);
    }

    // In chunks cut where the input's own bytes say: the same events and answers.
    Client chunked;
    QByteArray chunkedAnswers;
    fuzz::feedInChunks(input, [&](QByteArrayView chunk) {
        chunked.parser.feed(chunk);
        chunkedAnswers += chunked.parser.takeAnswers();
    });
    check(chunked.events == single.events);
    check(chunkedAnswers == answered);

    // The server agreeing to every answer we gave is not answered again.
    single.parser.feed(fuzz::kReset);
    lastAnswers.take(single.parser.takeAnswers());
    single.parser.feed(lastAnswers.agreement());
    check(single.parser.takeAnswers().isEmpty());
    return 0;
}
