#pragma once

#include "sim/faults.h"
#include "sim/line.h"
#include "sim/word.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <optional>

namespace sim {

// What the device sends in answer to one byte: pieces separated by pauses, all at `line`, the
// device's settings when it answered (an ENQ's ACK still goes out at the old settings).
struct Answer
{
    struct Piece
    {
        double pauseBefore = 0; // seconds after the previous piece's last byte
        QByteArray bytes;
    };

    Line line;
    QList<Piece> pieces;

    QByteArray bytes() const;
};

// The Varlo from its own side of the wire. It knows nothing of how bytes reach it: a transport
// hands it every byte with the instant it was whole and whether it arrived intact, that is
// whether the host's line settings were the device's own, and sends what comes back.
//
// How it takes its input:
// - Bytes are assembled one at a time, so a command split across reads or writes still counts.
// - A command is 0x22 and a letter: "MleonZvlj" (programming), "P" and three bytes (write frame),
//   "F" (end). A byte that cannot continue the command drops it and is read afresh, so a probe
//   inside a broken command is still answered; a command whose next byte is more than
//   kCommandGap late is dropped too.
// - A byte that arrives garbled (other settings) drops any partial command and is not answered.
// - Any other byte outside a command is ignored: the device has no error answer for noise.
// - The programming command is echoed byte by byte as it arrives (from its letter on, when it
//   is known for one); its data frame follows the last byte.
// - The probe and the programming command are answered in any mode. The write frame and ENQ
//   count only in programming mode, and ENQ only after an accepted frame; otherwise they are
//   ignored. ENQ's ACK stores the word and ends programming mode, the end command ends it
//   without storing.
class Device
{
public:
    static constexpr double kCommandGap = 0.5;
    static constexpr double kSplitPause = 0.15;

    explicit Device(Word word = {}, Faults faults = {}, quint32 seed = 1);

    Word word() const { return m_word; }
    Line line() const { return m_word.line(); }
    bool programming() const { return m_programming; }
    bool streaming() const { return m_streaming; }
    bool hungUp() const { return m_hungUp; }

    // One byte from the host, whole at `at` seconds (any origin, never decreasing).
    Answer receive(quint8 byte, double at, bool intact);
    // The next `count` bytes of the endless data output (fault endless-stream).
    QByteArray stream(int count);

private:
    Answer interpret(quint8 byte);
    Answer continueCommand(quint8 byte);
    Answer programmingAnswer(const QByteArray &lastEcho);
    Answer writeFrameAnswer();
    Answer enqAnswer();
    Answer noise();
    Answer answer(QByteArray bytes) const;

    Word m_word;
    Faults m_faults;
    QRandomGenerator m_random;
    QByteArray m_command; // the command being assembled, from its 0x22
    double m_lastAt = 0;
    bool m_programming = false;
    std::optional<Word> m_accepted; // written, waiting for ENQ
    bool m_streaming = false;
    bool m_hungUp = false;
    int m_received = 0;
    QByteArray m_record; // the data record being streamed
    int m_recordNumber = 0;
};

} // namespace sim
