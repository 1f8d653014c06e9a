/*
 * Builds every byte sequence the host sends and checks the device's replies against them.
 * writeFrame appends an XOR check over its letter and both configuration bytes. readAnswer accepts
 * a reply only when it starts with the programming command's own bytes followed by ACK, and then
 * takes the next two bytes as the format and speed.
 */
#include "link/protocol.h"

#include "link/waits.h"

#include <initializer_list>

namespace wire {

namespace {

constexpr char kCommandPrefix = 0x22;
constexpr char kWriteLetter = 'P';
constexpr char kEndLetter = 'F';
constexpr char kCommandText[] = "MleonZvlj";

// The size is passed explicitly, so a zero byte in the list is kept instead of ending the array.
QByteArray bytes(std::initializer_list<char> values)
{
    return QByteArray(values.begin(), qsizetype(values.size()));
}

} // namespace

QByteArray probe()
{
    return QByteArray(1, kProbe);
}

QByteArray programmingCommand()
{
    return QByteArray(1, kCommandPrefix) + QByteArray(kCommandText);
}

QByteArray endCommand()
{
    return bytes({kCommandPrefix, kEndLetter});
}

QByteArray poll()
{
    return QByteArray(1, kEnq);
}

QByteArray writeFrame(quint8 formatByte, quint8 speedByte)
{
    // The check is the XOR of the letter and both bytes; for format 0x03 and speed 0x05 it is 0x50
    // ^ 0x03 ^ 0x05 = 0x56.
    const quint8 check = quint8(kWriteLetter) ^ formatByte ^ speedByte;
    return bytes({kCommandPrefix, kWriteLetter, char(formatByte), char(speedByte), char(check)});
}

bool isProbeEcho(const Reply &reply)
{
    return reply.status == kStatusOk && reply.text == probe();
}

bool isAck(const QByteArray &text)
{
    return text.size() == 1 && text.front() == kAck;
}

bool isNak(const QByteArray &text)
{
    return text.size() == 1 && text.front() == kNak;
}

std::optional<ConfigurationBytes> readAnswer(const QByteArray &text)
{
    // The expected prefix is 1 + 9 + 1 = 11 bytes, so a good reply holds at least 13 bytes. The
    // format byte is at index 11 and the speed byte at index 12; any bytes after them are ignored.
    const QByteArray expected = programmingCommand() + kAck;
    if (!text.startsWith(expected) || text.size() < expected.size() + 2)
        return std::nullopt;
    return ConfigurationBytes{quint8(text.at(expected.size())),
                              quint8(text.at(expected.size() + 1))};
}

} // namespace wire
