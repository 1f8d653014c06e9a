#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// One byte on the wire: who sent it, when it was whole at the other end, and the line settings
// it went at as the device saw them (the host's for host bytes, the device's for its own).
struct TranscriptEntry
{
    enum From { Host, Device };

    double at = 0; // seconds
    From from = Host;
    quint8 byte = 0;
    QString settings;

    // {"t":0.0125,"from":"host","byte":85,"settings":"9600,n,8,1"} and a line feed.
    QByteArray jsonLine() const;
};

} // namespace sim
