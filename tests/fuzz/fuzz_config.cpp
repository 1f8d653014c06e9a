// Decodes arbitrary configuration bytes and answers, and checks what the read relies on.
#include "link/config_word.h"
#include "link/protocol.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

bool isBitText(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    // The read's answer check, on anything that could have come down the line.
    if (const auto bytes = wire::readAnswer(input)) {
        check(input.startsWith(wire::programmingCommand() + wire::kAck));
        check(input.size() >= 13);
        check(bytes->formatByte == quint8(input.at(11)) &&
              bytes->speedByte == quint8(input.at(12)));
    }

    if (size >= 2) {
        const QString bits = configurationBits(data[0], data[1]);
        check(bits.size() == 8 && isBitText(bits));
        check(DecParaBin(data[0]).size() == 8 && isBitText(DecParaBin(data[0])));

        ConfigSerial config;
        DecodificaConfig(bits, config);
        check(config.settingsText().split(QLatin1Char(',')).size() == 4);
        check(!config.dataBits.isEmpty() && !config.parity.isEmpty() && !config.stopBits.isEmpty());
        check(config.dataBits == QLatin1String("8") ? config.parity == QLatin1String("n")
                                                    : config.parity != QLatin1String("n"));
    }

    // Any text, of any length, decodes without reading past its end.
    ConfigSerial any;
    DecodificaConfig(QString::fromLatin1(input.left(16)), any);
    return 0;
}
