#include "cli/terminal_view.h"

#include "cli/progress_sink.h"
#include "cli/requested_config.h"
#include "link/waits.h"
#include "ops/status_texts.h"

#include <algorithm>

namespace cli {

namespace {

using ops::Option;

constexpr int kCandidates = 36;
constexpr int kAttempts = 3;
constexpr int kStepsPerSpeed = 22;
// The progress steps within one speed at which an admissible candidate is tried, in order.
constexpr std::array<int, 6> kCandidateSteps = {4, 5, 11, 12, 21, 22};

// Whether the search tries a setting at progress value `value` (else the combination is one the
// device cannot use, and is only counted).
bool triesCandidate(int value)
{
    const int step = (value - 1) % kStepsPerSpeed + 1;
    return std::find(kCandidateSteps.begin(), kCandidateSteps.end(), step) != kCandidateSteps.end();
}

// The first and last option of the exclusive group `option` belongs to.
std::pair<Option, Option> groupOf(Option option)
{
    if (option <= Option::Speed38400)
        return {Option::Speed1200, Option::Speed38400};
    if (option <= Option::ParityNone)
        return {Option::ParityEven, Option::ParityNone};
    if (option <= Option::DataBits8)
        return {Option::DataBits7, Option::DataBits8};
    if (option <= Option::StopBits2)
        return {Option::StopBits1, Option::StopBits2};
    return {Option::ProtocolStx, Option::ProtocolCr};
}

bool isExchangeFailure(const QString &text)
{
    return text == kStatusTimeout || text == kStatusBcc || text == ops::texts::nakToFrame ||
           text == ops::texts::wrongFrameAnswer || text == ops::texts::wrongPollAnswer;
}

} // namespace

TerminalView::TerminalView(ProgressSink *progress, int row)
    : m_progress(progress)
    , m_row(row)
{}

void TerminalView::beginStage(Stage stage)
{
    m_stage = stage;
    m_lastProgress = 0;
    m_tried = 0;
    m_searchOver = false;
    m_portInUse = false;
    m_error.reset();
    m_lastFailure.clear();
    if (stage == Stage::Write)
        show(QStringLiteral("writing: attempt 1 of %1").arg(kAttempts));
}

QString TerminalView::selectedProtocol() const
{
    if (isSelected(Option::ProtocolStx))
        return protocolName(true);
    if (isSelected(Option::ProtocolCr))
        return protocolName(false);
    return QString();
}

void TerminalView::setPanelText(ops::Panel panel, const QString &text)
{
    m_panels.at(int(panel) - 1) = text;
    if (panel != ops::Panel::Status)
        return;
    if (isExchangeFailure(text))
        m_lastFailure = text;
    // "Tentando novamente  N" follows attempt N; the next one is N + 1, if any is left.
    if (text.startsWith(ops::texts::retrying)) {
        const int next = text.mid(ops::texts::retrying.size()).trimmed().toInt() + 1;
        if (next <= kAttempts)
            show(QStringLiteral("writing: attempt %1 of %2").arg(next).arg(kAttempts));
    }
}

void TerminalView::selectOption(Option option)
{
    const auto [first, last] = groupOf(option);
    for (int i = int(first); i <= int(last); ++i)
        m_selected.at(i) = false;
    m_selected.at(int(option)) = true;
}

void TerminalView::setProgress(int value)
{
    // The search ends by filling the bar from the value it is at: a repeated value says so.
    if (value == m_lastProgress)
        m_searchOver = true;
    m_lastProgress = value;
    if (m_searchOver || !triesCandidate(value))
        return;
    // Counted as tried, not by place in the fixed order: settings tried first come first.
    const int candidate = ++m_tried;
    // Without a progress line (--quiet, no terminal) the text would be built for nothing.
    if (!m_progress)
        return;
    const QString what =
        m_stage == Stage::Confirm ? QStringLiteral("checking") : QStringLiteral("reading");
    show(QStringLiteral("%1: candidate %2 of %3").arg(what).arg(candidate).arg(kCandidates));
}

void TerminalView::showUnexpectedError(int number, const QString &description)
{
    m_error = UnexpectedError{number, description};
}

void TerminalView::show(const QString &text)
{
    showProgress(m_label.isEmpty() ? text : m_label + QStringLiteral(": ") + text);
}

void TerminalView::showProgress(const QString &text)
{
    if (m_progress)
        m_progress->show(m_row, text);
}

} // namespace cli
