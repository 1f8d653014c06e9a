#pragma once

#include <QByteArray>
#include <optional>

struct Reply;

// The host's side of the device's wire protocol: every byte the host sends and the checks of
// the answers it accepts.
namespace wire {

inline constexpr char kEnq = 0x05;
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;
// The probe: the device echoes it at its own line settings.
inline constexpr char kProbe = 'U';

// Seconds the device has to answer a probe or a command.
inline constexpr double kAnswerLimit = 0.1;

QByteArray probe();              // "U"
QByteArray programmingCommand(); // 0x22 and the nine-character command text
QByteArray endCommand();         // 0x22 "F"
QByteArray poll();               // ENQ
QByteArray writeFrame(quint8 formatByte, quint8 speedByte);

// The device answered the probe: status "OK" and a reply of exactly "U".
bool isProbeEcho(const Reply &reply);

// A reply text of exactly one ACK, or of exactly one NAK.
bool isAck(const QByteArray &text);
bool isNak(const QByteArray &text);

struct ConfigurationBytes
{
    quint8 formatByte = 0;
    quint8 speedByte = 0;
};

// The configuration bytes of a good answer to the programming command: the command's echo and
// ACK, then the format and speed bytes. A reply too short to hold both bytes is not good.
// The reply's status is the caller's to check first.
std::optional<ConfigurationBytes> readAnswer(const QByteArray &text);

} // namespace wire
