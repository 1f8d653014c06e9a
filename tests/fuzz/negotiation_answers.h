// What the fuzz targets of both Telnet ends share: a record of the negotiation answers one end
// gave, played back as the peer's agreement, and the feeding of an input in uneven chunks.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <bitset>
#include <map>
#include <utility>

namespace fuzz {

constexpr unsigned char kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254;

inline bool isNegotiation(unsigned char verb)
{
    return verb >= kWill && verb <= kDont;
}

// The last answer per side and option. A peer that agrees with each of them (DO to our WILL,
// DONT to our WONT, and so on) tells us nothing new, so it must not be answered.
class LastAnswers
{
public:
    // Answers of three bytes each, IAC verb option, and nothing else.
    void take(const QByteArray &answers)
    {
        for (qsizetype i = 0; i + 2 < answers.size(); i += 3) {
            const auto verb = static_cast<unsigned char>(answers[i + 1]);
            const bool ours = verb == kWill || verb == kWont;
            m_last[{ours, static_cast<unsigned char>(answers[i + 2])}] = verb;
        }
    }

    QByteArray agreement() const
    {
        QByteArray out;
        for (const auto &[key, verb] : m_last) {
            const unsigned char agreed = verb == kWill   ? kDo
                                         : verb == kWont ? kDont
                                         : verb == kDo   ? kWill
                                                         : kWont;
            out.append(char(kIac)).append(char(agreed)).append(char(key.second));
        }
        return out;
    }

private:
    std::map<std::pair<bool, unsigned char>, unsigned char> m_last; // (ours, option) -> verb
};

// Whether `answer` (IAC verb option), given when the last byte of `input` had come, is one
// sound answer to the negotiation that byte ended: about the same option and side, and not a
// second refusal of an option. Remembers refusals for the next call.
class AnswerCheck
{
public:
    bool sound(const QByteArray &input, const QByteArray &answer)
    {
        const qsizetype n = input.size();
        if (answer.size() != 3 || static_cast<unsigned char>(answer[0]) != kIac || n < 3 ||
            static_cast<unsigned char>(input[n - 3]) != kIac)
            return false;
        const auto request = static_cast<unsigned char>(input[n - 2]);
        const auto option = static_cast<unsigned char>(input[n - 1]);
        const auto verb = static_cast<unsigned char>(answer[1]);
        const bool aboutUs = request == kDo || request == kDont;
        if (!isNegotiation(request) || !isNegotiation(verb) ||
            static_cast<unsigned char>(answer[2]) != option ||
            aboutUs != (verb == kWill || verb == kWont))
            return false;
        const bool refusal =
            (request == kDo || request == kWill) && (verb == kWont || verb == kDont);
        if (!refusal)
            return true;
        std::bitset<256> &refused = aboutUs ? m_refusedUs : m_refusedHim;
        if (refused[option])
            return false;
        refused[option] = true;
        return true;
    }

private:
    std::bitset<256> m_refusedUs;
    std::bitset<256> m_refusedHim;
};

// Ends whatever sequence an input left open: NUL ends an option or a command, IAC SE a
// subnegotiation.
inline const QByteArray kReset("\0\xff\xf0", 3);

// Feeds `input` in chunks of 1 to 7 bytes, cut where the input's own bytes say.
template <typename Feed> void feedInChunks(const QByteArray &input, Feed feed)
{
    qsizetype at = 0;
    while (at < input.size()) {
        const qsizetype n =
            std::min<qsizetype>(input.size() - at, 1 + static_cast<unsigned char>(input[at]) % 7);
        feed(input.sliced(at, n));
        at += n;
    }
}

} // namespace fuzz
