/*
 * Converts between the device's two configuration bytes and the parameter texts the port and
 * window use. DecParaBin and configurationBits turn the bytes into an eight-character bit text,
 * and DecodificaConfig reads that text into a ConfigSerial. encodeConfig goes the other way, from
 * window choices to the bytes and the matching settings text.
 */
#include "link/config_word.h"

namespace {

// Speed codes of the speed byte's low three bits, in the order of kSpeedTexts.
const QStringList kSpeedCodes = {QStringLiteral("000"), QStringLiteral("001"),
                                 QStringLiteral("010"), QStringLiteral("011"),
                                 QStringLiteral("100"), QStringLiteral("101")};

constexpr int kSpeedByteBase = 8; // bit 3 of the speed byte is always written as 1

} // namespace

QString ConfigSerial::settingsText() const
{
    return QStringList{speed, parity, dataBits, stopBits}.join(QLatin1Char(','));
}

QString DecParaBin(int value)
{
    QString text;
    for (unsigned v = unsigned(value) & 0xFFu; v != 0; v /= 2)
        text.prepend(v % 2 ? QLatin1Char('1') : QLatin1Char('0'));
    // Example: 5 prepends its remainders to give "101", and the padding makes it "00000101"; 0
    // never enters the loop and gives "00000000".
    return (QStringLiteral("00000000") + text).right(8);
}

QString configurationBits(int formatByte, int speedByte)
{
    // The right half of each eight-character text is the low nibble: format 8 and speed 11 give
    // "1000" + "1011" = "10001011".
    return DecParaBin(formatByte).mid(4, 4) + DecParaBin(speedByte).mid(4, 4);
}

void DecodificaConfig(const QString &bits, ConfigSerial &config)
{
    bool eightDataBits = false;
    QString code;
    for (qsizetype position = 1; position <= bits.size(); ++position) {
        const bool one = bits.at(position - 1) != QLatin1Char('0');
        switch (position) {
        case 1:
            eightDataBits = !one;
            config.dataBits = one ? QStringLiteral("7") : QStringLiteral("8");
            if (eightDataBits)
                config.parity = QStringLiteral("n");
            break;
        case 2:
            config.stopBits = one ? QStringLiteral("2") : QStringLiteral("1");
            break;
        // Relies on position 1 having set eightDataBits: the parity bit counts only with seven
        // data bits.
        case 3:
            if (!eightDataBits)
                config.parity = one ? QStringLiteral("o") : QStringLiteral("e");
            break;
        case 4:
            config.protocol = one ? kProtocolStxDecoded : kProtocolCrDecoded;
            break;
        case 5: // bit 3 of the speed byte carries nothing
            break;
        default:
            code.append(bits.at(position - 1));
            // Positions 6 to 8 gather the speed code: "011" is row 3, "9600". A code not in
            // kSpeedCodes leaves speed as it was.
            if (code.size() == 3) {
                const qsizetype row = kSpeedCodes.indexOf(code);
                if (row >= 0)
                    config.speed = kSpeedTexts.at(row);
                return;
            }
            break;
        }
    }
}

EncodedConfig encodeConfig(const ConfigChoice &choice)
{
    EncodedConfig encoded;
    int format = 0;
    format += choice.sevenDataBits ? 8 : 0;
    format += choice.oneStopBit ? 0 : 4;
    // With eight data bits no parity is selected, so the parity bit goes out as 1 (unused).
    format += choice.evenParity ? 0 : 2;
    format += choice.stxProtocol ? 1 : 0;
    encoded.formatByte = quint8(format);
    // Example: speed 3, seven data bits, one stop bit, even parity and CR protocol give format 8,
    // speed byte 11 and "9600,e,7,1". DecodificaConfig reads these bytes back as the same line.
    encoded.speedByte = quint8(kSpeedByteBase + choice.speedIndex);

    const QString parity = !choice.sevenDataBits ? QStringLiteral("n")
                           : choice.evenParity   ? QStringLiteral("e")
                                                 : QStringLiteral("o");
    encoded.settingsText =
        QStringList{kSpeedTexts.at(choice.speedIndex), parity,
                    choice.sevenDataBits ? QStringLiteral("7") : QStringLiteral("8"),
                    choice.oneStopBit ? QStringLiteral("1") : QStringLiteral("2")}
            .join(QLatin1Char(','));
    encoded.protocolLabel = choice.stxProtocol ? kProtocolStxLabel : kProtocolCrLabel;
    return encoded;
}
