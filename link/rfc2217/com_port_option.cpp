/*
 * Encodes the COM-PORT settings commands a client sends and compares the server's answers with
 * them. settingsCommands fixes each value's byte layout. SettingsAnswers builds its map of
 * requested values from those same commands, so the request and the comparison cannot disagree. It
 * then keeps the first answer to each requested code and, once every code is answered, lists the
 * mismatches in Portuguese for the operator.
 */
#include "link/rfc2217/com_port_option.h"

#include <QtEndian>

namespace comport {

namespace {

// Only none, odd and even are ever sent; valueText still names all five parity codes an answer may
// carry.
constexpr uchar kParityNone = 1;
constexpr uchar kParityOdd = 2;
constexpr uchar kParityEven = 3;

QString valueText(uchar code, const QByteArray &value)
{
    // A four-byte speed is big-endian, so 00 00 25 80 reads as 9600. Any other value that is not
    // exactly one byte is shown as hex in parentheses.
    if (code == kSetBaudRate && value.size() == 4)
        return QString::number(qFromBigEndian<quint32>(value.constData()));
    if (value.size() != 1)
        return QStringLiteral("(%1)").arg(QString::fromLatin1(value.toHex(' ')));
    const uchar v = uchar(value[0]);
    if (code == kSetParity) {
        static const QStringList parities = {QStringLiteral("nenhuma"), QStringLiteral("ímpar"),
                                             QStringLiteral("par"), QStringLiteral("marca"),
                                             QStringLiteral("espaço")};
        if (v >= 1 && v <= parities.size())
            return parities[v - 1];
    } else if (code == kSetStopSize && v == 3) {
        return QStringLiteral("1,5");
    } else if (code == kSetControl) {
        static const QStringList flows = {QStringLiteral("nenhum"), QStringLiteral("XON/XOFF"),
                                          QStringLiteral("RTS/CTS")};
        if (v >= 1 && v <= flows.size())
            return flows[v - 1];
    }
    return QString::number(v);
}

QString fieldName(uchar code)
{
    switch (code) {
    case kSetBaudRate:
        return QStringLiteral("velocidade");
    case kSetDataSize:
        return QStringLiteral("bits de dados");
    case kSetParity:
        return QStringLiteral("paridade");
    case kSetStopSize:
        return QStringLiteral("bits de parada");
    default:
        // Also reached for any code outside the five shown here, but differences only passes codes
        // that settingsCommands produced.
        return QStringLiteral("controle de fluxo");
    }
}

} // namespace

QByteArray command(uchar code, QByteArrayView value)
{
    return QByteArray(1, char(code)) + value.toByteArray();
}

QList<QByteArray> settingsCommands(const LineSettings &settings)
{
    char baud[4];
    // The speed goes in network byte order: 9600 becomes 00 00 25 80.
    qToBigEndian<quint32>(quint32(settings.baudRate), baud);
    // Any parity letter other than 'o' or 'e' is sent as none.
    const uchar parity = settings.parity == 'o'   ? kParityOdd
                         : settings.parity == 'e' ? kParityEven
                                                  : kParityNone;
    return {command(kSetBaudRate, QByteArrayView(baud, 4)),
            command(kSetDataSize, QByteArray(1, char(settings.dataBits))),
            command(kSetParity, QByteArray(1, char(parity))),
            command(kSetStopSize, QByteArray(1, char(settings.stopBits))),
            command(kSetControl, QByteArray(1, char(kNoFlowControl)))};
}

SettingsAnswers::SettingsAnswers(const LineSettings &requested)
{
    for (const QByteArray &c : settingsCommands(requested))
        m_requested.insert(uchar(c[0]), c.mid(1));
}

void SettingsAnswers::take(const QByteArray &payload)
{
    // Codes below kServerOffset are client commands, not answers. For example, 103 minus 100 gives
    // 3, the parity answer.
    if (payload.isEmpty() || uchar(payload[0]) < kServerOffset)
        return;
    const uchar code = uchar(payload[0]) - kServerOffset;
    if (m_requested.contains(code) && !m_answered.contains(code))
        m_answered.insert(code, payload.mid(1));
}

bool SettingsAnswers::complete() const
{
    // take inserts only requested codes, each at most once, so equal sizes mean all five commands
    // have been answered.
    return m_answered.size() == m_requested.size();
}

QStringList SettingsAnswers::differences() const
{
    QStringList out;
    for (auto it = m_answered.cbegin(); it != m_answered.cend(); ++it) {
        // Only answered codes are compared, so this works before complete() is true. The raw bytes
        // are compared: an answer of 00 00 4B 00 to a request of 00 00 25 80 yields "velocidade
        // 19200 em vez de 9600".
        const QByteArray &asked = m_requested.value(it.key());
        if (it.value() != asked)
            out.append(QStringLiteral("%1 %2 em vez de %3")
                           .arg(fieldName(it.key()), valueText(it.key(), it.value()),
                                valueText(it.key(), asked)));
    }
    return out;
}

} // namespace comport
