// Feeds the simulator's Telnet session a client's arbitrary bytes, with its COM-PORT control
// answering as the server does, and checks what it promises: the same result however the stream
// is split, bounded subnegotiations and answers, at most one answer per request, a refusal once
// per option, and no answer to an answer.
#include "sim/com_port_control.h"
#include "sim/telnet_session.h"
#include "tests/fuzz/negotiation_answers.h"

#include <QByteArrayList>
#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    Server single;
    QByteArray output;
    fuzz::LastAnswers lastAnswers;
    fuzz::AnswerCheck answerCheck;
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
        check(answerCheck.sound(input.first(i + 1), out));
        lastAnswers.take(out);
    }

    Server chunked;
    QByteArray chunkedOutput;
    fuzz::feedInChunks(input, [&](QByteArrayView chunk) {
        chunked.session.feed(chunk);
        chunkedOutput += chunked.session.takeOutput();
    });
    check(chunked.events == single.events);
    check(chunkedOutput == output);
    check(chunked.port.line() == single.port.line() &&
          chunked.port.suspended() == single.port.suspended());

    // A client that agrees with every answer the server gave is not answered again.
    single.session.feed(fuzz::kReset);
    const QByteArray resetOutput = single.session.takeOutput();
    if (!resetOutput.startsWith("\xff\xfa"))
        lastAnswers.take(resetOutput);
    single.session.feed(lastAnswers.agreement());
    check(single.session.takeOutput().isEmpty());
    return 0;
}
