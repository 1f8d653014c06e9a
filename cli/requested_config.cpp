/*
 * Converts the --config and --protocol text into a ConfigChoice, and derives from that choice what
 * the operations ask for: the settings text through encodeConfig, the protocol, and the options a
 * window would show selected. Parsing stops at the first field it cannot accept and returns that
 * field's reason. The protocol is checked only after the settings have passed.
 */
#include "cli/requested_config.h"

#include <QStringList>

namespace cli {

QString protocolName(std::optional<ops::Protocol> protocol)
{
    // No protocol gives an empty name rather than either of the two.
    if (!protocol)
        return QString();
    return *protocol == ops::Protocol::Stx ? QStringLiteral("stx") : QStringLiteral("cr");
}

QString RequestedConfig::settingsText() const
{
    return encodeConfig(choice).settingsText;
}

ops::Protocol RequestedConfig::protocol() const
{
    return choice.stxProtocol ? ops::Protocol::Stx : ops::Protocol::Cr;
}

QList<ops::Option> RequestedConfig::options() const
{
    using ops::Option;
    const Option parity = choice.sevenDataBits
                              ? (choice.evenParity ? Option::ParityEven : Option::ParityOdd)
                              : Option::ParityNone;
    // The speed option is found by counting from Speed1200 in enum order, one step per entry of
    // kSpeedTexts: a speedIndex of 2 gives the option two places after Speed1200.
    return {Option(int(Option::Speed1200) + choice.speedIndex),
            choice.sevenDataBits ? Option::DataBits7 : Option::DataBits8, parity,
            choice.oneStopBit ? Option::StopBits1 : Option::StopBits2,
            choice.stxProtocol ? Option::ProtocolStx : Option::ProtocolCr};
}

std::variant<RequestedConfig, QString> parseRequestedConfig(const QString &settings,
                                                            const QString &protocol)
{
    const auto refuse = [&settings](const QString &why) {
        return QStringLiteral("--config '%1': %2").arg(settings, why);
    };
    // The text is lowered first, so '9600,N,8,1' is accepted. '9600,n,8', or a trailing comma,
    // gives the wrong number of fields and is refused.
    const QStringList fields = settings.toLower().split(QLatin1Char(','));
    if (fields.size() != 4)
        return refuse(QStringLiteral("expected speed,parity,data,stop such as 9600,n,8,1"));
    const QString &speed = fields[0];
    const QString &parity = fields[1];
    const QString &dataBits = fields[2];
    const QString &stopBits = fields[3];

    RequestedConfig config;
    // indexOf gives -1 for a speed not in the list, which is refused just below.
    config.choice.speedIndex = int(kSpeedTexts.indexOf(speed));
    if (config.choice.speedIndex < 0)
        return refuse(QStringLiteral("the speed must be one of %1")
                          .arg(kSpeedTexts.join(QStringLiteral(", "))));
    if (parity != u"n" && parity != u"e" && parity != u"o")
        return refuse(QStringLiteral("the parity must be n, e or o"));
    if (dataBits != u"7" && dataBits != u"8")
        return refuse(QStringLiteral("the data bits must be 7 or 8"));
    if (stopBits != u"1" && stopBits != u"2")
        return refuse(QStringLiteral("the stop bits must be 1 or 2"));
    config.choice.sevenDataBits = dataBits == u"7";
    // After these two checks only three pairings are left: 8 with n, 7 with e, and 7 with o.
    if (config.choice.sevenDataBits && parity == u"n")
        return refuse(QStringLiteral("the device takes 7 data bits only with parity e or o"));
    if (!config.choice.sevenDataBits && parity != u"n")
        return refuse(QStringLiteral("the device takes 8 data bits only without parity (n)"));
    config.choice.evenParity = parity == u"e";
    config.choice.oneStopBit = stopBits == u"1";

    // Unlike the settings, the protocol is not lowered, so 'CR' is refused.
    if (protocol != u"cr" && protocol != u"stx")
        return QStringLiteral("--protocol '%1': expected cr or stx").arg(protocol);
    config.choice.stxProtocol = protocol == u"stx";
    return config;
}

} // namespace cli
