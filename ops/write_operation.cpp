/*
 * Writes the serial settings chosen in the window into the device. writeSelected first checks that
 * every needed group has a selection, encodes the choice into a write frame and opens the port at
 * ConfigAtual. It then runs up to kWriteAttempts attempts of runAttempt. Each attempt sends the
 * programming command, sends the frame and expects ACK, then polls for a final ACK. Only a fully
 * acknowledged attempt replaces ConfigAtual. Configura runs all of this through runHandled.
 */
#include "link/config_word.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/waits.h"
#include "ops/failure.h"
#include "ops/operations.h"
#include "ops/port_release.h"
#include "ops/status_texts.h"

#include <optional>

namespace ops {

namespace {

// Up to ten polls are sent, and each is given kPollLimit seconds to be answered. A poll that goes
// unanswered does not end the loop.
constexpr int kPolls = 10;
constexpr double kPollLimit = 1.0;
constexpr double kPause = 1.0;

// The window's choices, or nothing when a group the device needs has no selection: writing then
// would put a configuration into the device that nobody chose.
std::optional<ConfigChoice> selectedChoice(const DeviceView &view)
{
    // True when at least one option of the group is selected.
    const auto anyOf = [&view](std::initializer_list<Option> options) {
        for (Option option : options)
            if (view.isSelected(option))
                return true;
        return false;
    };
    std::optional<int> speed;
    // Relies on the speed options being consecutive after Speed1200, one for each entry of
    // kSpeedTexts. The first selected one gives the index; for example, the third speed option
    // gives speedIndex 2.
    for (int i = 0; i < kSpeedTexts.size() && !speed; ++i)
        if (view.isSelected(Option(int(Option::Speed1200) + i)))
            speed = i;
    if (!speed || !anyOf({Option::DataBits7, Option::DataBits8}) ||
        !anyOf({Option::StopBits1, Option::StopBits2}) ||
        !anyOf({Option::ProtocolStx, Option::ProtocolCr}))
        return std::nullopt;

    ConfigChoice choice;
    choice.speedIndex = *speed;
    // Parity has no group check. Only ParityEven is tested, so any other parity selection encodes
    // as not even.
    choice.sevenDataBits = view.isSelected(Option::DataBits7);
    choice.oneStopBit = view.isSelected(Option::StopBits1);
    choice.evenParity = view.isSelected(Option::ParityEven);
    choice.stxProtocol = view.isSelected(Option::ProtocolStx);
    return choice;
}

struct Attempt
{
    std::optional<ExchangeFailure> failure; // none when the device took the frame
    bool pollTimedOut = false;              // costs a second attempt number
    QString lastStatus;
};

// Runs three exchanges in order and returns at the first one that fails, with lastStatus taken
// from that exchange's reply.
Attempt runAttempt(const Link &link, const QByteArray &frame)
{
    Attempt attempt;
    link.port.setOutput(wire::programmingCommand());
    Reply reply = RecebeResposta(link, wire::kAnswerLimit);
    attempt.lastStatus = reply.status;
    if (reply.status != kStatusOk) {
        // A failed reply to the programming command is classified by replyFailure. A failed status
        // on the frame or on the polls always counts as Timeout.
        attempt.failure = replyFailure(reply);
        return attempt;
    }

    // Whatever else the device said since is stale by now.
    Espera(link.clock, kPause);
    link.port.input();

    link.port.setOutput(frame);
    reply = RecebeResposta(link, wire::kAnswerLimit);
    attempt.lastStatus = reply.status;
    if (reply.status != kStatusOk) {
        attempt.failure = ExchangeFailure::Timeout;
        return attempt;
    }
    if (wire::isNak(reply.text)) {
        attempt.failure = ExchangeFailure::Nak;
        return attempt;
    }
    if (!wire::isAck(reply.text)) {
        attempt.failure = ExchangeFailure::WrongFrameAnswer;
        return attempt;
    }

    // Clears the reply so the loop's ACK test starts false and at least one poll goes out.
    reply = Reply{};
    for (int poll = 1; poll <= kPolls && !wire::isAck(reply.text); ++poll) {
        link.port.setOutput(wire::poll());
        reply = RecebeResposta(link, kPollLimit);
    }
    // Only the last poll's reply decides the result. Earlier polls that timed out are forgotten
    // once a later one is answered.
    attempt.lastStatus = reply.status;
    if (reply.status != kStatusOk) {
        attempt.failure = ExchangeFailure::Timeout;
        attempt.pollTimedOut = true;
    } else if (!wire::isAck(reply.text)) {
        attempt.failure = ExchangeFailure::WrongPollAnswer;
    }
    return attempt;
}

void enableCommandsAfterWrite(DeviceView &view)
{
    view.setCommandEnabled(Command::ButtonVerifica, true);
    view.setCommandEnabled(Command::ButtonConfigura, true);
    view.setCommandEnabled(Command::MenuConfigura, true);
}

Outcome writeSelected(Session &session)
{
    DeviceView &view = session.view;
    SerialPort &port = session.link.port;

    // The configure and verify commands are disabled while writing so that a second operation
    // cannot start on the same port.
    view.HabilitaOpcoes();
    view.setCommandEnabled(Command::ButtonConfigura, false);
    view.setCommandEnabled(Command::ButtonVerifica, false);
    view.setPanelText(Panel::Status, texts::configuring);

    const std::optional<ConfigChoice> choice = selectedChoice(view);
    if (!choice) {
        view.setPanelText(Panel::Status, texts::nothingSelected);
        enableCommandsAfterWrite(view);
        return Outcome::nothingSelected();
    }
    const EncodedConfig encoded = encodeConfig(*choice);
    const QByteArray frame = wire::writeFrame(encoded.formatByte, encoded.speedByte);

    // The port is opened at the settings the device is known to run, because the device changes
    // its own settings only after it confirms a write.
    port.setSettings(session.ConfigAtual);
    if (!port.portOpen())
        port.setPortOpen(true);

    // Set only when an attempt succeeds. It records whether the port was still open at that
    // moment.
    std::optional<bool> openAtSuccess;
    QString lastStatus;
    std::optional<ExchangeFailure> lastFailure;
    int attemptNumber = 1;
    while (attemptNumber <= kWriteAttempts) {
        view.attemptStarted(attemptNumber);
        const Attempt attempt = runAttempt(session.link, frame);
        lastStatus = attempt.lastStatus;
        if (!attempt.failure) {
            view.setPanelText(Panel::Status, texts::configured);
            openAtSuccess = port.portOpen();
            session.ConfigAtual = encoded.settingsText;
            view.setPanelText(Panel::Settings, session.ConfigAtual);
            view.setPanelText(Panel::Protocol, encoded.protocolLabel);
            view.setCommandEnabled(Command::ButtonVerifica, true);
            break;
        }
        lastFailure = attempt.failure;
        view.setPanelText(Panel::Status, failureText(*attempt.failure));
        // A poll timeout advances the number an extra time, so it uses up two attempts. For
        // example, if attempt 1 times out while polling, the panel shows 2 and the next attempt
        // runs as 3.
        if (attempt.pollTimedOut)
            ++attemptNumber;
        Espera(session.link.clock, kPause);
        // A positive number is written with a blank in its sign place.
        view.setPanelText(Panel::Status,
                          texts::retrying + QLatin1Char(' ') + QString::number(attemptNumber));
        ++attemptNumber;
        // Sent after each failed attempt; the simulated device leaves programming mode on this
        // command before the next programming command arrives.
        port.setOutput(wire::endCommand());
    }

    // "Not connected" is shown only when the count ends exactly past the limit and the last
    // exchange timed out. Any other failure keeps its own failure text.
    if (attemptNumber == kWriteAttempts + 1 && lastStatus == kStatusTimeout) {
        view.DesabilitaOpcoes();
        view.setPanelText(Panel::Status, texts::notConnected);
    }
    // Without a success, the port's current state is compared with closed. A port still open at
    // the end then counts as a change and clears the settings and protocol panels.
    const bool lineChanged = port.portOpen() != openAtSuccess.value_or(false);
    if (lineChanged) {
        view.setPanelText(Panel::Status, texts::writeFailed);
        view.setPanelText(Panel::Settings, QString());
        view.setPanelText(Panel::Protocol, QString());
    }
    // The port is closed on every path that got past the selection check.
    closePort(port);
    enableCommandsAfterWrite(view);
    if (!openAtSuccess || lineChanged)
        return Outcome::refused(lastFailure);
    // Reached only after a success; ConfigAtual now holds the encoded settings text.
    return Outcome::written(session.ConfigAtual,
                            choice->stxProtocol ? Protocol::Stx : Protocol::Cr);
}

} // namespace

Outcome Configura(Session &session)
{
    // A port held by another program gives "&Configura" back but not "&Verifica".
    return runHandled(session, Command::ButtonConfigura, [&] { return writeSelected(session); });
}

} // namespace ops
