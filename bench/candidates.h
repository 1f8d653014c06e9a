/*
 * Builds the setting strings with speed outermost, then parity with data bits, then stop bits, so
 * a speed's six framings run from ",o,7,1" to ",n,8,2" before the next speed.
 */
#pragma once

#include "config_word.h"

#include <QStringList>

// The 36 admissible settings, in the order the search tries them.
inline QStringList candidateSettings()
{
    QStringList candidates;
    for (const QString &speed : kSpeedTexts) {
        for (const char *parityAndData : {"o,7", "e,7", "n,8"}) {
            for (const char *stop : {"1", "2"})
                candidates.append(
                    QStringLiteral("%1,%2,%3")
                        .arg(speed, QLatin1String(parityAndData), QLatin1String(stop)));
        }
    }
    return candidates;
}
