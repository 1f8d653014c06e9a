#pragma once

#include <QString>
#include <optional>

struct ConfigSerial;
struct Reply;

namespace ops {

// The form in which the device sends its readings.
enum class Protocol { Cr, Stx };

// An exchange with the device that went wrong.
enum class ExchangeFailure { Timeout, Bcc, Nak, WrongFrameAnswer, WrongPollAnswer };

// How "&Verifica" or "&Configura" ended, for a front end that acts on it: the windows show the
// same ending in their own words.
struct Outcome
{
    enum class Kind {
        Found,           // the read found the device and read its configuration
        NotFound,        // no candidate answered, or the read's exchange failed
        Written,         // the device took the configuration
        NothingSelected, // a group had no selection: nothing was sent
        Refused,         // the device took none of the attempts
        Error,           // a LinkError ended the operation, LinkError::kPortInUse among them
    };

    static Outcome found(const QString &settings, std::optional<Protocol> protocol);
    static Outcome notFound(std::optional<ExchangeFailure> failure = std::nullopt);
    static Outcome written(const QString &settings, Protocol protocol);
    static Outcome nothingSelected();
    static Outcome refused(std::optional<ExchangeFailure> failure);
    static Outcome error(int number, const QString &description);

    Kind kind = Kind::Error;
    QString settings;                 // Found, Written: "9600,n,8,1"
    std::optional<Protocol> protocol; // Found, Written
    // NotFound, Refused: the exchange that failed, when one did (a refused write's last attempt).
    std::optional<ExchangeFailure> failure;
    int errorNumber = 0;      // Error
    QString errorDescription; // Error
};

// The status panel's words for a failed exchange.
QString failureText(ExchangeFailure failure);
// The status panel's words for the protocol.
QString protocolPanelText(Protocol protocol);

// A reply that is not `kStatusOk` as an exchange failure: anything but a timeout is a bad check.
ExchangeFailure replyFailure(const Reply &reply);
// The protocol of a decoded configuration, if it names one.
std::optional<Protocol> decodedProtocol(const ConfigSerial &config);

} // namespace ops
