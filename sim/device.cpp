/*
 * Implements the simulated device one byte at a time. receive first handles hang-up, silence,
 * streaming, garbled input, the echo fault and the command gap, then hands the byte to interpret
 * outside a command or to continueCommand inside one. The programming command's answer sets
 * m_programming. An accepted write frame waits in m_accepted until ENQ moves it into m_word, which
 * changes the line the answers use. stream produces the endless data records in the framing of the
 * current word.
 */
#include "sim/device.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

// The device's own copy of the protocol bytes, kept apart from the host's on purpose: a wrong
// byte on either side then shows up as a failed exchange instead of agreeing with itself.
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kPrefix = 0x22;
constexpr char kProbe = 'U';
constexpr char kWrite = 'P';
constexpr char kEnd = 'F';
const QByteArray kProgramming = QByteArrayLiteral("\x22MleonZvlj");
// The prefix, the letter, a format byte, a speed byte and a check byte.
constexpr int kWriteFrameSize = 5;
constexpr int kMaxNoiseBytes = 4;

} // namespace

// Joins the pieces and drops their pauses.
QByteArray Answer::bytes() const
{
    QByteArray all;
    for (const Piece &piece : pieces)
        all += piece.bytes;
    return all;
}

Device::Device(Word word, Faults faults, quint32 seed)
    : m_word(word)
    , m_faults(faults)
    , m_random(seed)
{}

Answer Device::receive(quint8 byte, double at, bool intact)
{
    if (m_hungUp)
        return {};
    // Bytes are counted only when the fault is set. With a setting of 3, the third byte hangs the
    // device up unanswered, and so does every byte after it.
    if (m_faults.hangUpAfter > 0 && ++m_received >= m_faults.hangUpAfter) {
        m_hungUp = true;
        return {};
    }
    if (m_faults.silent || m_streaming)
        return {};
    // A garbled byte loses any command in progress, so the host must resend it whole.
    if (!intact) {
        m_command.clear();
        return m_faults.noise ? noise() : Answer{};
    }
    // With the echo fault every intact byte comes straight back, and no command is ever assembled.
    if (m_faults.echo)
        return answer(QByteArray(1, char(byte)));
    // The gap is measured from the command's previous byte before m_lastAt moves. For example,
    // bytes at 1.0 s and 1.6 s are 0.6 s apart, so the command is dropped and the second byte is
    // read afresh.
    if (!m_command.isEmpty() && at - m_lastAt > kCommandGap)
        m_command.clear();
    m_lastAt = at;
    return m_command.isEmpty() ? interpret(byte) : continueCommand(byte);
}

Answer Device::interpret(quint8 byte)
{
    switch (char(byte)) {
    case kProbe:
        // With the endless-stream fault the probe starts streaming, and receive then ignores every
        // later byte.
        m_streaming = m_faults.endlessStream;
        return answer(QByteArray(1, kProbe));
    case kEnq:
        return enqAnswer();
    case kPrefix:
        m_command = QByteArray(1, kPrefix);
        return {};
    default:
        return {};
    }
}

Answer Device::continueCommand(quint8 byte)
{
    m_command.append(char(byte));
    // The command already holds its prefix and this byte, so index 1 is the letter.
    const char letter = m_command.at(1);
    if (letter == kWrite)
        return m_command.size() == kWriteFrameSize ? writeFrameAnswer() : Answer{};
    if (letter == kEnd) {
        m_command.clear();
        m_programming = false;
        m_accepted.reset();
        return {};
    }
    // The command keeps growing only while it is a prefix of the programming command. Any other
    // byte falls through to be read afresh.
    if (kProgramming.startsWith(m_command)) {
        // The command is echoed as it comes in, from the letter that tells it apart on: the
        // echo starts well within the host's 0.1 s even at 1200 bit/s.
        const QByteArray echo = m_faults.probeOnly      ? QByteArray()
                                : m_command.size() == 2 ? m_command
                                                        : QByteArray(1, char(byte));
        if (m_command.size() < kProgramming.size())
            return echo.isEmpty() ? Answer{} : answer(echo);
        m_command.clear();
        return programmingAnswer(echo);
    }
    m_command.clear();
    return interpret(byte);
}

Answer Device::programmingAnswer(const QByteArray &lastEcho)
{
    if (m_faults.probeOnly)
        return {};
    m_programming = true;
    QByteArray frame;
    frame += kAck;
    frame += char(m_word.format);
    frame += char(m_word.speed);
    const quint8 check = quint8(kAck) ^ m_word.format ^ m_word.speed;
    frame += char(m_faults.badCheck ? quint8(~check) : check);

    // The split fault sends the last echo first and the frame kSplitPause seconds later.
    if (!m_faults.splitAnswer)
        return answer(lastEcho + frame);
    Answer split{line(), {{0, lastEcho}, {kSplitPause, frame}}};
    return split;
}

Answer Device::writeFrameAnswer()
{
    const QByteArray frame = std::exchange(m_command, {});
    // A write frame outside programming mode is dropped. std::exchange has already cleared the
    // command.
    if (!m_programming)
        return {};
    const quint8 format = quint8(frame.at(2));
    const quint8 speed = quint8(frame.at(3));
    const bool checkOk = quint8(quint8(kWrite) ^ format ^ speed) == quint8(frame.at(4));
    // A bad check or the nakWrite fault clears m_accepted, so a frame accepted earlier is lost too
    // and NAK is sent.
    m_accepted = checkOk && !m_faults.nakWrite ? Word::held(format, speed) : std::nullopt;
    return answer(QByteArray(1, m_accepted ? kAck : kNak));
}

Answer Device::enqAnswer()
{
    if (m_faults.nakEnq)
        return answer(QByteArray(1, kNak));
    if (m_faults.noEnqAnswer || !m_accepted)
        return {};
    Answer ack = answer(QByteArray(1, kAck));
    // The ACK is built before m_word changes, so answer() takes the old line.
    m_word = *std::exchange(m_accepted, std::nullopt);
    m_programming = false;
    return ack;
}

Answer Device::noise()
{
    // bounded excludes its upper end, so the noise is 1 to 4 bytes long.
    QByteArray bytes(m_random.bounded(1, kMaxNoiseBytes + 1), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(m_random.bounded(256));
    return answer(bytes);
}

Answer Device::answer(QByteArray bytes) const
{
    return Answer{line(), {{0, std::move(bytes)}}};
}

QByteArray Device::stream(int count)
{
    QByteArray out;
    while (out.size() < count) {
        // Record numbers wrap at 100000 and are padded to five digits; for example, 42 becomes
        // "00042".
        if (m_record.isEmpty()) {
            // Readings as the device outputs its captured data, in its own protocol.
            const QByteArray data =
                QByteArray::number(m_recordNumber++ % 100000).rightJustified(5, '0');
            if (m_word.stxProtocol()) {
                // The block check starts from ETX and is XORed with each data byte; STX is left
                // out.
                char bcc = kEtx;
                for (char c : data)
                    bcc ^= c;
                m_record = kStx + data + kEtx + bcc;
            } else {
                m_record = data + '\r';
            }
        }
        // A record can be split across calls. Its remainder stays in m_record for the next call.
        const qsizetype take = std::min<qsizetype>(count - out.size(), m_record.size());
        out += m_record.left(take);
        m_record.remove(0, take);
    }
    return out;
}

} // namespace sim
