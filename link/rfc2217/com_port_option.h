#pragma once

#include "link/line_settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QStringList>

// The commands of the Telnet COM-PORT option (RFC 2217) that a client sends, each the payload of
// one subnegotiation; the server answers a command with the same command plus kServerOffset.
namespace comport {
constexpr uchar kSetBaudRate = 1;
constexpr uchar kSetDataSize = 2;
constexpr uchar kSetParity = 3;
constexpr uchar kSetStopSize = 4;
constexpr uchar kSetControl = 5;
constexpr uchar kFlowControlSuspend = 8;
constexpr uchar kFlowControlResume = 9;
constexpr uchar kServerOffset = 100;

constexpr uchar kNoFlowControl = 1;
constexpr uchar kDtrOn = 8;
constexpr uchar kRtsOn = 11;

QByteArray command(uchar code, QByteArrayView value);

// Speed, data size, parity and stop size in that order, then no flow control.
QList<QByteArray> settingsCommands(const LineSettings &settings);

// Collects the server's answers to settingsCommands() and compares them with the request.
class SettingsAnswers
{
public:
    explicit SettingsAnswers(const LineSettings &requested);

    // A subnegotiation payload from the server; one that answers no settings command is ignored,
    // and so is a second answer to the same command.
    void take(const QByteArray &payload);
    bool complete() const;
    // Each value the server uses that differs from the request, described in Portuguese.
    QStringList differences() const;

private:
    QMap<uchar, QByteArray> m_requested; // command -> value asked for
    QMap<uchar, QByteArray> m_answered;  // command -> value in use
};
} // namespace comport
