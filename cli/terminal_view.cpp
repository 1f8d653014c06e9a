/*
 * Answers the operations' option questions from a selection that is kept one exclusive group at a
 * time. It also turns their progress calls into text on the sink's row, led by the label when one
 * is set.
 */
#include "cli/terminal_view.h"

#include "cli/progress_sink.h"

namespace cli {

namespace {

using ops::Option;

// The first and last option of the exclusive group `option` belongs to.
std::pair<Option, Option> groupOf(Option option)
{
    // The tests run in enum order, so each group's options must follow one another in the enum;
    // anything after StopBits2 falls into the protocol group.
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

} // namespace

TerminalView::TerminalView(ProgressSink *progress, int row)
    : m_progress(progress)
    , m_row(row)
{}

void TerminalView::selectOption(Option option)
{
    const auto [first, last] = groupOf(option);
    // The whole group is cleared before one option is set, so a group never has two options
    // selected.
    for (int i = int(first); i <= int(last); ++i)
        m_selected.at(i) = false;
    m_selected.at(int(option)) = true;
}

void TerminalView::candidateStarted(int number)
{
    // Without a progress line (--quiet, no terminal) the text would be built for nothing.
    if (!m_progress)
        return;
    const QString what =
        m_stage == Stage::Confirm ? QStringLiteral("checking") : QStringLiteral("reading");
    show(QStringLiteral("%1: candidate %2 of %3").arg(what).arg(number).arg(ops::kCandidateCount));
}

void TerminalView::attemptStarted(int number)
{
    show(QStringLiteral("writing: attempt %1 of %2").arg(number).arg(ops::kWriteAttempts));
}

void TerminalView::show(const QString &text)
{
    // With the label 'device 3', the text 'writing: attempt 2 of 3' is shown as 'device 3:
    // writing: attempt 2 of 3'.
    showProgress(m_label.isEmpty() ? text : m_label + QStringLiteral(": ") + text);
}

void TerminalView::showProgress(const QString &text)
{
    if (m_progress)
        m_progress->show(m_row, text);
}

} // namespace cli
