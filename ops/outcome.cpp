/*
 * Builds each kind of Outcome through ofKind, which sets only the kind, so any field a kind does
 * not use keeps its default. It also maps failures, protocols and replies to the texts and enum
 * values the views and operations use.
 */
#include "ops/outcome.h"

#include "link/config_word.h"
#include "link/waits.h"
#include "ops/status_texts.h"

namespace ops {

namespace {

Outcome ofKind(Outcome::Kind kind)
{
    Outcome outcome;
    outcome.kind = kind;
    return outcome;
}

} // namespace

Outcome Outcome::found(const QString &settings, std::optional<Protocol> protocol)
{
    Outcome outcome = ofKind(Kind::Found);
    outcome.settings = settings;
    outcome.protocol = protocol;
    return outcome;
}

Outcome Outcome::notFound(std::optional<ExchangeFailure> failure)
{
    Outcome outcome = ofKind(Kind::NotFound);
    outcome.failure = failure;
    return outcome;
}

Outcome Outcome::written(const QString &settings, Protocol protocol)
{
    Outcome outcome = ofKind(Kind::Written);
    outcome.settings = settings;
    outcome.protocol = protocol;
    return outcome;
}

Outcome Outcome::nothingSelected()
{
    return ofKind(Kind::NothingSelected);
}

Outcome Outcome::refused(std::optional<ExchangeFailure> failure)
{
    Outcome outcome = ofKind(Kind::Refused);
    outcome.failure = failure;
    return outcome;
}

Outcome Outcome::error(int number, const QString &description)
{
    Outcome outcome = ofKind(Kind::Error);
    outcome.errorNumber = number;
    outcome.errorDescription = description;
    return outcome;
}

QString failureText(ExchangeFailure failure)
{
    switch (failure) {
    case ExchangeFailure::Timeout:
        return kStatusTimeout;
    case ExchangeFailure::Bcc:
        return kStatusBcc;
    case ExchangeFailure::Nak:
        return texts::nakToFrame;
    case ExchangeFailure::WrongFrameAnswer:
        return texts::wrongFrameAnswer;
    case ExchangeFailure::WrongPollAnswer:
        // WrongPollAnswer falls out of the switch to the return below, which also catches any
        // value outside the enum.
        break;
    }
    return texts::wrongPollAnswer;
}

QString protocolPanelText(Protocol protocol)
{
    // Any protocol but Stx shows the CR panel text.
    return protocol == Protocol::Stx ? texts::protocolStxPanel : texts::protocolCrPanel;
}

ExchangeFailure replyFailure(const Reply &reply)
{
    // Any status but the timeout text maps to Bcc, kStatusOk and an empty status included. The
    // reply must therefore be known to have failed before this is asked.
    return reply.status == kStatusTimeout ? ExchangeFailure::Timeout : ExchangeFailure::Bcc;
}

std::optional<Protocol> decodedProtocol(const ConfigSerial &config)
{
    // Only the two known decoded texts name a protocol. For any other text the result is empty,
    // and selectDecoded then leaves the protocol option and panel as they were.
    if (config.protocol == kProtocolCrDecoded)
        return Protocol::Cr;
    if (config.protocol == kProtocolStxDecoded)
        return Protocol::Stx;
    return std::nullopt;
}

} // namespace ops
