#pragma once

#include "link/line_settings.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The device's configuration word: a format byte (data bits, stop bits, parity, output protocol)
// and a speed byte, and the texts in which the window shows them.

inline const QStringList kSpeedTexts = [] {
    QStringList texts;
    for (int speed : kSpeeds)
        texts.append(QString::number(speed));
    return texts;
}();

// Protocol texts as decoded from the device, and as labelled after a write.
inline const QString kProtocolCrDecoded = QStringLiteral("<Dados> + <CR>");
inline const QString kProtocolStxDecoded = QStringLiteral("<STX> + <Dados> + <ETX> + <BCC>");
inline const QString kProtocolCrLabel = QStringLiteral("Dados + <CR>");
inline const QString kProtocolStxLabel = QStringLiteral("<STX>");

// The device's configuration as parameter texts.
struct ConfigSerial
{
    QString speed;
    QString parity;
    QString dataBits;
    QString stopBits;
    QString protocol;

    // "9600,n,8,1": the form in which the port takes its line settings.
    QString settingsText() const;
};

// The eight-character "0"/"1" text of a byte, most significant bit first; only the low eight
// bits of larger values count.
QString DecParaBin(int value);

// The configuration bit text: the low four bits of the format byte, then of the speed byte.
QString configurationBits(int formatByte, int speedByte);

// Decodes a configuration bit text into `config`. Outputs the bits do not determine keep the
// values they had; a text shorter than eight characters is decoded as far as it goes.
void DecodificaConfig(const QString &bits, ConfigSerial &config);

// The choices of the window that a write encodes: plain selections, no widgets.
struct ConfigChoice
{
    int speedIndex = 0; // into kSpeedTexts
    bool sevenDataBits = false;
    bool oneStopBit = true;
    bool evenParity = false;
    bool stxProtocol = false;
};

struct EncodedConfig
{
    quint8 formatByte = 0;
    quint8 speedByte = 0;
    QString settingsText;  // "9600,n,8,1"
    QString protocolLabel; // kProtocolCrLabel or kProtocolStxLabel
};

EncodedConfig encodeConfig(const ConfigChoice &choice);
