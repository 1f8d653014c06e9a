#pragma once

#include "link/link.h"

#include <QByteArray>
#include <QString>

class Clock;

// Status texts that RecebeResposta hands back beside the reply.
inline const QString kStatusOk = QStringLiteral("OK");
inline const QString kStatusTimeout = QStringLiteral("Erro de timeout");
inline const QString kStatusBcc = QStringLiteral("Erro de BCC");

struct Reply
{
    QByteArray text;
    QString status; // kStatusOk, kStatusTimeout, kStatusBcc or empty
};

// Holds the caller for `seconds` without turning the event loop: the window neither repaints nor
// reacts meanwhile, which is what the exchanges' fixed pauses rely on.
void Espera(Clock &clock, double seconds);

// Waits up to `timeout` seconds for the first byte of the device's answer, lets the line settle
// (three polls 20 ms apart that see no new byte, or a second of collecting on a line that never
// goes quiet), takes everything in one read and parses it.
// keepRight > 0 keeps only that many characters from the end of what was read.
Reply RecebeResposta(const Link &link, double timeout, int keepRight = 0);
