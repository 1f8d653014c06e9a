/*
 * Checks `TelnetParser` in both directions. On the way in it decodes data, commands and
 * subnegotiations; it also answers option offers, tracks its own requests and encodes outgoing
 * data. `Recorder` turns listener callbacks into a list of events and merges neighbouring data
 * bytes into one "d" event. `run` gives a fresh parser its setup, throws away whatever the setup
 * produced, then feeds the input. `checkAllFeedings` feeds the same input five ways: whole, byte
 * by byte and in three seeded random cuttings. It requires identical events and answers from each,
 * so no result may depend on where the stream was split.
 */
#include "link/rfc2217/telnet_parser.h"
#include "tests/support/byte_values.h"

#include <QRandomGenerator>
#include <QTest>

using namespace telnet;
using Side = TelnetParser::Side;
using State = TelnetParser::State;

namespace {

// Telnet commands that carry no data; the decoding rows expect them to vanish from the listener's
// events.
constexpr uchar kNop = 241;
constexpr uchar kGa = 249;
constexpr uchar kDm = 242;

// What the listener saw: "d" + a run of data bytes, or "s" + option + payload.
QByteArray data(const QByteArray &run)
{
    return "d" + run;
}
QByteArray sub(uchar option, const QByteArray &payload)
{
    return "s" + QByteArray(1, char(option)) + payload;
}

class Recorder : public TelnetParser::Listener
{
public:
    QByteArrayList events;

    // A data byte extends the last event only if that event is a data run, so a subnegotiation
    // between two runs keeps them as separate events.
    void telnetData(char byte) override
    {
        if (events.isEmpty() || !events.last().startsWith('d'))
            events.append("d");
        events.last().append(byte);
    }
    void telnetSubnegotiation(uchar option, const QByteArray &payload) override
    {
        events.append(sub(option, payload));
    }
};

enum class Feeding { Whole, ByteByByte, RandomChunks };

struct Outcome
{
    QByteArrayList events;
    QByteArray answers;
};

// `setup` runs on the fresh parser first (requests, an agreed option); its answers are not kept.
template <typename Setup>
Outcome run(const QByteArray &input, Feeding feeding, quint32 seed, Setup setup)
{
    Recorder recorder;
    TelnetParser parser(recorder);
    // The setup's answers and events are dropped here. For example, the decoding setup's WILL
    // BINARY draws a DO BINARY answer, which would otherwise appear in every row's expected
    // answers.
    setup(parser);
    parser.takeAnswers();
    recorder.events.clear();
    // A fixed seed gives the same cuts on every run, so a failing random feeding can be repeated.
    QRandomGenerator random(seed);
    qsizetype at = 0;
    while (at < input.size()) {
        const qsizetype left = input.size() - at;
        // `bounded` excludes its upper limit, so a random chunk is 1 to `left` bytes. With 5 bytes
        // left it is between 1 and 5 bytes: never empty and never past the end.
        const qsizetype n = feeding == Feeding::Whole        ? left
                            : feeding == Feeding::ByteByByte ? 1
                                                             : random.bounded(1, int(left) + 1);
        parser.feed(QByteArrayView(input).sliced(at, n));
        at += n;
    }
    // Answers pile up in the parser across all chunks and are taken once, so a cut inside a
    // command must not lose or duplicate an answer.
    return {recorder.events, parser.takeAnswers()};
}

// Every way of cutting the input must give the same events and answers.
template <typename Setup>
void checkAllFeedings(const QByteArray &input, const QByteArrayList &events,
                      const QByteArray &answers, Setup setup)
{
    // The random feedings use seeds 1, 2 and 3, giving three different cuttings; the whole and
    // byte-by-byte feedings ignore their seed.
    const struct
    {
        Feeding feeding;
        quint32 seed;
        const char *name;
    } feedings[] = {{Feeding::Whole, 0, "whole"},
                    {Feeding::ByteByByte, 0, "byte by byte"},
                    {Feeding::RandomChunks, 1, "random chunks 1"},
                    {Feeding::RandomChunks, 2, "random chunks 2"},
                    {Feeding::RandomChunks, 3, "random chunks 3"}};
    for (const auto &f : feedings) {
        const Outcome outcome = run(input, f.feeding, f.seed, setup);
        // `QCOMPARE` alone would not say which feeding failed, so the warning names it before the
        // comparisons stop the test.
        if (outcome.events != events || outcome.answers != answers)
            qWarning() << "fed" << f.name << "events" << outcome.events << "answers"
                       << outcome.answers.toHex(' ');
        QCOMPARE(outcome.events, events);
        QCOMPARE(outcome.answers, answers);
    }
}

} // namespace

class TestTelnetParser : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void optionAnswers_data();
    void optionAnswers();
    void requestStates();
    void encoding_data();
    void encoding();
    void subnegotiationEscapesIac();
    void allBytesSurviveTheRoundTrip_data();
    void allBytesSurviveTheRoundTrip();
};

void TestTelnetParser::decoding_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("binary"); // the peer sends BINARY
    QTest::addColumn<QByteArrayList>("events");

    QTest::newRow("plain data") << QByteArray("abc") << false << QByteArrayList{data("abc")};
    // IAC IAC decodes to one 0xFF data byte, not to a command.
    QTest::newRow("IAC IAC is one data byte")
        << bytes({'a', kIac, kIac, 'b'}) << false << QByteArrayList{data(bytes({'a', 0xFF, 'b'}))};
    QTest::newRow("other commands carry no data")
        << bytes({'a', kIac, kNop, 'b', kIac, kGa, 'c', kIac, kDm}) << false
        << QByteArrayList{data("abc")};
    // The subnegotiation event must sit between the two data runs, in the order of the wire.
    QTest::newRow("subnegotiation between data keeps its place")
        << bytes({'x', kIac, kSb, kComPort, 107, 0, kIac, kSe, 'y'}) << false
        << QByteArrayList{data("x"), sub(kComPort, bytes({107, 0})), data("y")};
    QTest::newRow("IAC IAC inside a subnegotiation")
        << bytes({kIac, kSb, kComPort, 101, 0, 0, kIac, kIac, 0, kIac, kSe}) << false
        << QByteArrayList{sub(kComPort, bytes({101, 0, 0, 0xFF, 0}))};
    // Only IAC SE ends a subnegotiation; an SE on its own stays in the payload.
    QTest::newRow("SE without IAC is payload")
        << bytes({kIac, kSb, kComPort, 100, 's', kSe, kIac, kSe}) << false
        << QByteArrayList{sub(kComPort, bytes({100, 's', kSe}))};
    // An IAC followed by any other command inside a subnegotiation abandons it without an event;
    // the byte after the command is ordinary data again.
    QTest::newRow("unfinished subnegotiation is dropped")
        << bytes({kIac, kSb, kComPort, 101, 0, kIac, kNop, 'z'}) << false
        << QByteArrayList{data("z")};
    // The 401 payload bytes are cut to `kMaxSubnegotiation` (the 100 plus `kMaxSubnegotiation` - 1
    // 's' bytes). The rest is dropped, but IAC SE still ends the subnegotiation, and 'k' is data.
    QTest::newRow("long subnegotiation is cut")
        << (bytes({kIac, kSb, kComPort, 100}) + QByteArray(400, 's') + bytes({kIac, kSe, 'k'}))
        << false
        << QByteArrayList{
               sub(kComPort, bytes({100}) + QByteArray(TelnetParser::kMaxSubnegotiation - 1, 's')),
               data("k")};
    QTest::newRow("CR NUL is CR without binary")
        << QByteArray("a\r\0b", 4) << false << QByteArrayList{data("a\rb")};
    QTest::newRow("CR NUL stays in binary")
        << QByteArray("a\r\0b", 4) << true << QByteArrayList{data(QByteArray("a\r\0b", 4))};
    // Traced: CR LF stays, the NUL after LF is lone and stays, CR CR stays, and only the final CR
    // NUL loses its NUL. That gives 5 bytes.
    QTest::newRow("CR LF and a lone NUL stay") << QByteArray("\r\n\0\r\r\0", 6) << false
                                               << QByteArrayList{data(QByteArray("\r\n\0\r\r", 5))};
}

void TestTelnetParser::decoding()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, binary);
    QFETCH(QByteArrayList, events);
    // No row negotiates options, and the setup's own answer is dropped, so every row expects no
    // answers.
    checkAllFeedings(input, events, {}, [binary](TelnetParser &parser) {
        if (binary)
            parser.feed(bytes({kIac, kWill, kBinary}));
    });
}

void TestTelnetParser::optionAnswers_data()
{
    QTest::addColumn<QByteArray>("ourRequests"); // pairs: 'W' (we WILL) or 'D' (we DO), option
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("answers");

    // We refuse the peer's ECHO in either direction.
    QTest::newRow("WILL ECHO refused with DONT")
        << QByteArray() << bytes({kIac, kWill, kEcho}) << bytes({kIac, kDont, kEcho});
    QTest::newRow("DO ECHO refused with WONT")
        << QByteArray() << bytes({kIac, kDo, kEcho}) << bytes({kIac, kWont, kEcho});
    QTest::newRow("DO of an unknown option refused")
        << QByteArray() << bytes({kIac, kDo, 24}) << bytes({kIac, kWont, 24});
    QTest::newRow("WILL COM-PORT from the server refused")
        << QByteArray() << bytes({kIac, kWill, kComPort}) << bytes({kIac, kDont, kComPort});
    QTest::newRow("DO COM-PORT accepted")
        << QByteArray() << bytes({kIac, kDo, kComPort}) << bytes({kIac, kWill, kComPort});
    QTest::newRow("BINARY accepted both ways")
        << QByteArray() << bytes({kIac, kDo, kBinary, kIac, kWill, kBinary})
        << bytes({kIac, kWill, kBinary, kIac, kDo, kBinary});
    QTest::newRow("SUPPRESS-GO-AHEAD accepted both ways")
        << QByteArray() << bytes({kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead})
        << bytes({kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead});
    // Once BINARY is on, a second DO changes nothing and draws no second WILL.
    QTest::newRow("a repeated offer is answered once")
        << QByteArray() << bytes({kIac, kDo, kBinary, kIac, kDo, kBinary})
        << bytes({kIac, kWill, kBinary});
    // Option 99 is refused once on each side; repeats of an already refused offer are ignored.
    QTest::newRow("a refused option is refused once")
        << QByteArray() << bytes({kIac, kDo, 99, kIac, kDo, 99, kIac, kWill, 99, kIac, kWill, 99})
        << bytes({kIac, kWont, 99, kIac, kDont, 99});
    // Refusing something already off is not answered, so two parsers cannot answer each other in a
    // loop.
    QTest::newRow("negatives of what is off are not answered")
        << QByteArray() << bytes({kIac, kDont, kEcho, kIac, kWont, kEcho, kIac, kDont, kBinary})
        << QByteArray();
    QTest::newRow("agreement to our WILL is not answered")
        << QByteArray("W,") << bytes({kIac, kDo, kComPort}) << QByteArray();
    QTest::newRow("refusal of our WILL is not answered")
        << QByteArray("W,") << bytes({kIac, kDont, kComPort}) << QByteArray();
    QTest::newRow("agreement to our DO is not answered")
        << bytes({'D', kBinary}) << bytes({kIac, kWill, kBinary}) << QByteArray();
    // When our own WILL and DO are pending, the peer's matching DO and WILL are taken as
    // agreement, not as new offers.
    QTest::newRow("offers crossing our requests are not answered")
        << bytes({'W', kBinary, 'D', kBinary}) << bytes({kIac, kDo, kBinary, kIac, kWill, kBinary})
        << QByteArray();
    // The WILL is accepted with DO; the later WONT is then confirmed with DONT.
    QTest::newRow("an option the server turns off is confirmed off")
        << QByteArray() << bytes({kIac, kWill, kSuppressGoAhead, kIac, kWont, kSuppressGoAhead})
        << bytes({kIac, kDo, kSuppressGoAhead, kIac, kDont, kSuppressGoAhead});
    // What a device server in front of a pseudo-terminal sends at once on connection.
    QTest::newRow("device server greeting")
        << bytes({'W', kComPort, 'W', kBinary, 'D', kBinary, 'W', kSuppressGoAhead, 'D',
                  kSuppressGoAhead})
        << bytes({kIac, kWill, 3, kIac, kDo,   3, kIac, kWill, 1,  kIac, kDont, 1,
                  kIac, kDo,   0, kIac, kWill, 0, kIac, kDo,   44, kIac, kDo,   3})
        << bytes({kIac, kDont, kEcho});
}

void TestTelnetParser::optionAnswers()
{
    QFETCH(QByteArray, ourRequests);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, answers);
    // Option commands give the listener no events, so only the answers are compared.
    checkAllFeedings(input, {}, answers, [&ourRequests](TelnetParser &parser) {
        // Requests are read in pairs, and `i + 1 < size` ignores an odd trailing byte.
        for (qsizetype i = 0; i + 1 < ourRequests.size(); i += 2)
            parser.request(ourRequests[i] == 'W' ? Side::Us : Side::Him, uchar(ourRequests[i + 1]));
    });
}

void TestTelnetParser::requestStates()
{
    Recorder recorder;
    TelnetParser parser(recorder);
    parser.request(Side::Us, kComPort);
    // Repeating a pending request sends nothing more, so WILL COM-PORT appears only once below.
    parser.request(Side::Us, kComPort);
    parser.request(Side::Him, kBinary);
    QCOMPARE(parser.takeAnswers(), bytes({kIac, kWill, kComPort, kIac, kDo, kBinary}));
    // A request stays at `WantYes` until the peer agrees or refuses.
    QCOMPARE(parser.state(Side::Us, kComPort), State::WantYes);

    parser.feed(bytes({kIac, kDo, kComPort, kIac, kDont, kBinary}));
    QCOMPARE(parser.state(Side::Us, kComPort), State::Yes);
    QCOMPARE(parser.state(Side::Him, kBinary), State::WantYes); // DONT answers no DO of ours

    // A WONT to our pending DO ends the request at `No` without any answer.
    parser.feed(bytes({kIac, kWont, kBinary}));
    QCOMPARE(parser.state(Side::Him, kBinary), State::No);
    // Turning off an agreed option moves it to `No`, and we confirm with WONT; that confirmation
    // is the only answer since the earlier `takeAnswers`.
    parser.feed(bytes({kIac, kDont, kComPort}));
    QCOMPARE(parser.state(Side::Us, kComPort), State::No);
    QCOMPARE(parser.takeAnswers(), bytes({kIac, kWont, kComPort}));
}

void TestTelnetParser::encoding_data()
{
    QTest::addColumn<bool>("binary"); // the server agreed that we send BINARY
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");

    // IAC is doubled even in binary mode; only the CR handling depends on binary.
    QTest::newRow("IAC doubled") << true << bytes({'a', 0xFF, 0xFF, 'b'})
                                 << bytes({'a', 0xFF, 0xFF, 0xFF, 0xFF, 'b'});
    QTest::newRow("IAC doubled without binary") << false << bytes({0xFF}) << bytes({0xFF, 0xFF});
    // Every CR gets a NUL, even one followed by LF. For example, "a\rb\r\n" goes out as
    // "a\r\0b\r\0\n", 7 bytes.
    QTest::newRow("CR NUL without binary")
        << false << QByteArray("a\rb\r\n") << QByteArray("a\r\0b\r\0\n", 7);
    QTest::newRow("CR alone in binary") << true << QByteArray("a\rb") << QByteArray("a\rb");
}

void TestTelnetParser::encoding()
{
    QFETCH(bool, binary);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    Recorder recorder;
    TelnetParser parser(recorder);
    // Encoding concerns our side, so the peer's DO BINARY is what lets us send binary.
    if (binary)
        parser.feed(bytes({kIac, kDo, kBinary}));
    QCOMPARE(parser.encodeData(data), wire);
}

void TestTelnetParser::subnegotiationEscapesIac()
{
    // Inside the frame each payload 0xFF is doubled; the framing IAC before SB and SE is not.
    QCOMPARE(TelnetParser::subnegotiation(kComPort, bytes({1, 0, 0, 0xFF, 0xFF})),
             bytes({kIac, kSb, kComPort, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, kIac, kSe}));
}

void TestTelnetParser::allBytesSurviveTheRoundTrip_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("binary") << true;
    QTest::newRow("not binary") << false;
}

// What one side encodes, the other decodes to the same bytes, however the wire cuts it.
void TestTelnetParser::allBytesSurviveTheRoundTrip()
{
    QFETCH(bool, binary);
    Recorder senderEvents;
    TelnetParser sender(senderEvents);
    if (binary)
        sender.feed(bytes({kIac, kDo, kBinary}));
    // Every byte value twice, with CR NUL, CR CR and CR LF between them, covers each CR case the
    // encoder and decoder treat specially.
    const QByteArray all = allByteValues() + QByteArray("\r\0\r\r\n", 5) + allByteValues();
    // The sender encodes once, and the receiver decodes that wire in every cutting. The receiver's
    // setup mirrors the sender's: DO BINARY to the sender matches WILL BINARY to the receiver.
    checkAllFeedings(sender.encodeData(all), {data(all)}, {}, [binary](TelnetParser &receiver) {
        if (binary)
            receiver.feed(bytes({kIac, kWill, kBinary}));
    });
}

QTEST_GUILESS_MAIN(TestTelnetParser)
#include "tst_telnet_parser.moc"
