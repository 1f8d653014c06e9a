/*
 * Maps each fault name to a bool member of Faults through one table, so set() and descriptions()
 * read the same list. set() turns the named member on, and only hang-up-after=N, which carries a
 * number, is parsed apart from the table.
 */
#include "sim/faults.h"

namespace sim {

namespace {

struct Flag
{
    const char *name;
    // set() writes through this pointer to member on whichever Faults it is called on, so a new
    // flag needs only a row in kFlags.
    bool Faults::*member;
    const char *help;
};

constexpr Flag kFlags[] = {
    {"silent", &Faults::silent, "answers nothing at all"},
    {"probe-only", &Faults::probeOnly, "answers the probe but not the programming command"},
    {"bad-check", &Faults::badCheck, "wrong check byte in the answer to the programming command"},
    {"nak-write", &Faults::nakWrite, "NAK to every write frame"},
    {"nak-enq", &Faults::nakEnq, "NAK to ENQ; the written word is not kept"},
    {"no-enq-answer", &Faults::noEnqAnswer, "no answer to ENQ"},
    {"split-answer", &Faults::splitAnswer,
     "150 ms pause inside the answer to the programming command"},
    {"endless-stream", &Faults::endlessStream,
     "after answering the probe, data records without end"},
    {"noise", &Faults::noise, "random bytes for every byte received at other settings"},
    {"echo", &Faults::echo, "sends back every byte received at its settings, and nothing else"},
};

const QString kHangUpPrefix = QStringLiteral("hang-up-after=");

} // namespace

bool Faults::set(const QString &name)
{
    for (const Flag &flag : kFlags) {
        if (name == QLatin1String(flag.name)) {
            // Naming a flag twice is harmless: it stays true and set() still succeeds.
            this->*flag.member = true;
            return true;
        }
    }
    if (!name.startsWith(kHangUpPrefix))
        return false;
    bool ok = false;
    // "hang-up-after=12" gives 12; "hang-up-after=", "hang-up-after=x" and "hang-up-after=0" give
    // false and leave hangUpAfter as it was.
    const int count = name.mid(kHangUpPrefix.size()).toInt(&ok);
    if (!ok || count < 1)
        return false;
    hangUpAfter = count;
    return true;
}

QStringList Faults::descriptions()
{
    QStringList lines;
    for (const Flag &flag : kFlags)
        lines << QStringLiteral("%1  %2")
                     .arg(QLatin1String(flag.name), -16)
                     .arg(QLatin1String(flag.help));
    lines << QStringLiteral("%1  %2")
                 .arg(kHangUpPrefix + QLatin1Char('N'), -16)
                 .arg(QStringLiteral("closes the line on the Nth byte received"));
    return lines;
}

} // namespace sim
