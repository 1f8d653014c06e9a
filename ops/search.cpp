/*
 * Searches the line settings for the device. searchSteps lays out every speed, parity, data-bits
 * and stop-bits combination with its progress value, and ProcuraDispositivo walks them, opening
 * the port at each admissible one. There it sends the probe and, on an echo, the programming
 * command, whose answer carries the configuration. A found configuration becomes
 * session.ConfigAtual and is shown through the view, and the port is closed after each candidate.
 */
#include "ops/search.h"

#include "link/config_word.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/waits.h"
#include "ops/port_release.h"
#include "ops/status_texts.h"

#include <QStringList>
#include <algorithm>

namespace ops {

namespace {

// With kSpeedTexts, the order of these lists fixes the search order: odd, even, then no parity; 7,
// then 8 data bits; 1, then 2 stop bits.
const QStringList kParities = {QStringLiteral("o"), QStringLiteral("e"), QStringLiteral("n")};
const QStringList kDataBits = {QStringLiteral("7"), QStringLiteral("8")};
const QStringList kStopBits = {QStringLiteral("1"), QStringLiteral("2")};

bool admissible(const QString &parity, const QString &dataBits)
{
    // 7 data bits pass only with a parity and 8 only without one, so o7, e7 and n8 pass. Those 3
    // pairs times 2 stop bits times 6 speeds give the 36 candidates.
    return (dataBits == QLatin1String("7")) != (parity == QLatin1String("n"));
}

// Sends the probe on the open port: whether the device echoes it within the answer limit.
bool probeEchoes(const Link &link)
{
    link.port.setOutput(wire::probe());
    return wire::isProbeEcho(RecebeResposta(link, wire::kAnswerLimit));
}

void fillProgress(DeviceView &view, int from)
{
    // Sets every value from `from` to the end, one at a time; when `from` is past kProgressSteps
    // nothing is set.
    for (int value = from; value <= kProgressSteps; ++value)
        view.setProgress(value);
}

// Selects the options of a decoded configuration, data bits before parity: the data-bits rule
// resets the parity, and the parity read from the device must be what stays selected.
void selectDecoded(DeviceView &view, const ConfigSerial &config)
{
    // The option is taken at the index's offset from Speed1200, which relies on the enum listing
    // speeds in kSpeedTexts' order. An unknown speed text selects no speed.
    const qsizetype speed = kSpeedTexts.indexOf(config.speed);
    if (speed >= 0)
        view.selectOption(Option(int(Option::Speed1200) + int(speed)));

    if (config.dataBits == QLatin1String("7"))
        view.selectOption(Option::DataBits7);
    else if (config.dataBits == QLatin1String("8"))
        view.selectOption(Option::DataBits8);

    if (config.parity == QLatin1String("e"))
        view.selectOption(Option::ParityEven);
    else if (config.parity == QLatin1String("o"))
        view.selectOption(Option::ParityOdd);
    else if (config.parity == QLatin1String("n"))
        view.selectOption(Option::ParityNone);

    if (config.stopBits == QLatin1String("1"))
        view.selectOption(Option::StopBits1);
    else if (config.stopBits == QLatin1String("2"))
        view.selectOption(Option::StopBits2);

    if (const std::optional<Protocol> protocol = decodedProtocol(config)) {
        view.selectOption(*protocol == Protocol::Stx ? Option::ProtocolStx : Option::ProtocolCr);
        view.setPanelText(Panel::Protocol, protocolPanelText(*protocol));
    }
}

void showFound(Session &session, const SearchMode &mode, const ConfigSerial &config)
{
    DeviceView &view = session.view;
    view.setPanelText(Panel::Status, texts::found);
    view.setPanelText(Panel::Settings, session.ConfigAtual);
    // At start-up the commands are enabled before the options, and the window and "&Verifica" are
    // left alone.
    if (mode.startUp) {
        view.setCommandEnabled(Command::ButtonConfigura, true);
        view.setCommandEnabled(Command::MenuConfigura, true);
        view.HabilitaOpcoes();
    } else {
        view.HabilitaOpcoes();
        view.setCommandEnabled(Command::ButtonConfigura, true);
        view.setCommandEnabled(Command::MenuConfigura, true);
        view.setWindowEnabled(true);
        view.setCommandEnabled(Command::ButtonVerifica, true);
    }
    selectDecoded(view, config);
}

// One candidate setting: probe, and where the device echoes, read its configuration. Found, or
// NotFound, with the failure when the exchange failed.
Outcome tryCandidate(Session &session, const SearchMode &mode, int progress)
{
    SerialPort &port = session.link.port;
    port.setSettings(session.ConfigAtual);
    if (!port.portOpen())
        port.setPortOpen(true);

    // A missing echo is a silent candidate, not a failure: the outcome carries none, so the search
    // goes on even in read mode.
    if (!probeEchoes(session.link))
        return Outcome::notFound();

    port.setOutput(wire::programmingCommand());
    Espera(session.link.clock, mode.pauseAfterCommand);
    const Reply answer = RecebeResposta(session.link, wire::kAnswerLimit);
    // An echo followed by a failed answer is a failure. The panel names it, and in read mode the
    // bar is filled because the search stops here.
    if (answer.status != kStatusOk) {
        const ExchangeFailure failure = replyFailure(answer);
        session.view.setPanelText(Panel::Status, failureText(failure));
        if (mode.stopAfterFailedExchange)
            fillProgress(session.view, progress);
        return Outcome::notFound(failure);
    }
    const std::optional<wire::ConfigurationBytes> bytes = wire::readAnswer(answer.text);
    // An answer the wire layer cannot read as configuration bytes counts as no answer and carries
    // no failure.
    if (!bytes)
        return Outcome::notFound();

    fillProgress(session.view, progress);
    port.setOutput(wire::endCommand());
    ConfigSerial config;
    DecodificaConfig(configurationBits(bytes->formatByte, bytes->speedByte), config);
    // ConfigAtual changes from the candidate tried to the device's decoded settings, which
    // showFound puts on the settings panel.
    session.ConfigAtual = config.settingsText();
    showFound(session, mode, config);
    return Outcome::found(session.ConfigAtual, decodedProtocol(config));
}

} // namespace

// Progress counts each loop level on entry as well as each innermost setting. So 1200,o,7,1 sits
// at 1+1+1+1 = 4, and each speed spans 1 + 3 × (1 + 2 × 3) = 22 values, ending at 132.
QList<SearchStep> searchSteps(const QStringList &tryFirst)
{
    QList<SearchStep> fixed;
    int progress = 0;
    for (const QString &speed : kSpeedTexts) {
        ++progress;
        for (const QString &parity : kParities) {
            ++progress;
            for (const QString &dataBits : kDataBits) {
                ++progress;
                for (const QString &stopBits : kStopBits) {
                    ++progress;
                    fixed.append(
                        {progress, admissible(parity, dataBits)
                                       ? QStringList{speed, parity, dataBits, stopBits}.join(',')
                                       : QString()});
                }
            }
        }
    }
    QList<SearchStep> steps;
    // Each tryFirst entry moves to the front once, in the given order. An empty text, a setting
    // outside the 36, or a repeat adds nothing; the empty-text guard keeps it from matching an
    // inadmissible step.
    for (const QString &settings : tryFirst) {
        const auto step = std::find_if(fixed.cbegin(), fixed.cend(), [&](const SearchStep &each) {
            return !settings.isEmpty() && each.settings == settings;
        });
        const bool taken = std::any_of(steps.cbegin(), steps.cend(), [&](const SearchStep &each) {
            return each.settings == settings;
        });
        if (step != fixed.cend() && !taken)
            steps.append(*step);
    }
    // The rest keep the fixed order, empty steps included, so the bar still moves there. A setting
    // moved to the front is skipped, so the bar can jump back after the front ones.
    for (const SearchStep &step : std::as_const(fixed))
        if (step.settings.isEmpty() || !tryFirst.contains(step.settings))
            steps.append(step);
    return steps;
}

QStringList candidateSettings()
{
    QStringList candidates;
    for (const SearchStep &step : searchSteps())
        if (!step.settings.isEmpty())
            candidates.append(step.settings);
    return candidates;
}

bool isSearchCandidate(const QString &settings)
{
    return candidateSettings().contains(settings);
}

bool deviceAnswersAt(const Link &link, const QString &settings)
{
    link.port.setSettings(settings);
    link.port.setPortOpen(true);
    bool echoed = false;
    try {
        // Any exception from the probe closes the port quietly and passes on unchanged. Only a
        // normal return closes through closePort, whose own failure can escape.
        echoed = probeEchoes(link);
    } catch (...) {
        releasePortQuietly(link.port);
        throw;
    }
    closePort(link.port);
    return echoed;
}

Outcome ProcuraDispositivo(Session &session, const SearchMode &mode, const QStringList &tryFirst)
{
    int tried = 0;
    for (const SearchStep &step : searchSteps(tryFirst)) {
        session.view.setProgress(step.progress);
        if (step.settings.isEmpty())
            continue;
        // `tried` counts only admissible steps, so candidates are numbered 1 to 36 however many
        // empty steps pass.
        session.view.candidateStarted(++tried);
        session.ConfigAtual = step.settings;
        const Outcome candidate = tryCandidate(session, mode, step.progress);
        closePort(session.link.port);
        // A found device ends the search, and so does a failed exchange in read mode. At start-up
        // a failed exchange just moves on to the next candidate.
        if (candidate.kind == Outcome::Kind::Found ||
            (candidate.failure && mode.stopAfterFailedExchange))
            return candidate;
    }
    // No failure is carried here, even if some candidate's exchange failed along the way.
    return Outcome::notFound();
}

} // namespace ops
