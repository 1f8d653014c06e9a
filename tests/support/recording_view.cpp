/*
 * Names commands and options for log lines and implements RecordingView, which writes one text
 * entry per call, stamped with the clock's seconds since midnight, before handing the call to the
 * wrapped view. Candidate and attempt numbers go to their own lists instead. Tests read the
 * entries back whole, filtered by prefix, or as progress numbers.
 */
#include "tests/support/recording_view.h"

#include "link/clock.h"

QString commandName(ops::Command command)
{
    // Indexed by the enum's integer value, so the list needs one name per command in the enum's
    // order.
    static const QStringList names = {QStringLiteral("cmdVerifica"), QStringLiteral("cmdConfigura"),
                                      QStringLiteral("mnuVerifica"),
                                      QStringLiteral("mnuConfigura")};
    return names.at(int(command));
}

QString optionName(ops::Option option)
{
    static const QStringList names = {
        QStringLiteral("opt1200"),  QStringLiteral("opt2400"),  QStringLiteral("opt4800"),
        QStringLiteral("opt9600"),  QStringLiteral("opt19200"), QStringLiteral("opt38400"),
        QStringLiteral("optPar"),   QStringLiteral("optImpar"), QStringLiteral("optNenhum"),
        QStringLiteral("opt7bit"),  QStringLiteral("opt8bit"),  QStringLiteral("opt1stop"),
        QStringLiteral("opt2stop"), QStringLiteral("optSTX"),   QStringLiteral("optDadosCR")};
    return names.at(int(option));
}

QStringList RecordingView::log(const QString &prefix) const
{
    // An empty prefix matches every entry, since every string starts with the empty string.
    QStringList lines;
    for (const Entry &entry : m_entries)
        if (entry.what.startsWith(prefix))
            lines.append(entry.what);
    return lines;
}

QList<int> RecordingView::progressValues() const
{
    QList<int> values;
    for (const QString &line : log(QStringLiteral("progress ")))
        values.append(line.mid(9).toInt());
    return values;
}

void RecordingView::record(const QString &what)
{
    m_entries.append({m_clock.secondsSinceMidnight(), what});
}

void RecordingView::setWindowEnabled(bool enabled)
{
    record(QStringLiteral("window %1").arg(enabled ? "on" : "off"));
    // The entry is made before forwarding, so it stays in the log even when the inner call throws.
    m_inner.setWindowEnabled(enabled);
}

void RecordingView::setCommandEnabled(ops::Command command, bool enabled)
{
    // A command whose value is 0, turned off, logs "cmdVerifica off".
    record(QStringLiteral("%1 %2").arg(commandName(command), enabled ? "on" : "off"));
    m_inner.setCommandEnabled(command, enabled);
}

void RecordingView::setPanelText(ops::Panel panel, const QString &text)
{
    // Panel 2 with text "Ready" logs "panel2 Ready".
    record(QStringLiteral("panel%1 %2").arg(int(panel)).arg(text));
    m_inner.setPanelText(panel, text);
}

void RecordingView::DesabilitaOpcoes()
{
    record(QStringLiteral("DesabilitaOpcoes"));
    m_inner.DesabilitaOpcoes();
}

void RecordingView::HabilitaOpcoes()
{
    record(QStringLiteral("HabilitaOpcoes"));
    m_inner.HabilitaOpcoes();
}

void RecordingView::selectOption(ops::Option option)
{
    record(QStringLiteral("select %1").arg(optionName(option)));
    m_inner.selectOption(option);
}

void RecordingView::offerPort(int commPort)
{
    record(QStringLiteral("offer COM%1").arg(commPort));
    m_inner.offerPort(commPort);
}

void RecordingView::showWaitWindow()
{
    record(QStringLiteral("wait show"));
    m_inner.showWaitWindow();
}

void RecordingView::setProgress(int value)
{
    record(QStringLiteral("progress %1").arg(value));
    m_inner.setProgress(value);
}

void RecordingView::closeWaitWindow()
{
    record(QStringLiteral("wait close"));
    m_inner.closeWaitWindow();
}

void RecordingView::candidateStarted(int number)
{
    m_candidates.append(number);
    m_inner.candidateStarted(number);
}

void RecordingView::attemptStarted(int number)
{
    m_attempts.append(number);
    m_inner.attemptStarted(number);
}

void RecordingView::showPortInUse()
{
    record(QStringLiteral("message port in use"));
    m_inner.showPortInUse();
}

void RecordingView::showUnexpectedError(int number, const QString &description)
{
    // Number 5 with "Denied" logs "message error 5 Denied".
    record(QStringLiteral("message error %1 %2").arg(number).arg(description));
    m_inner.showUnexpectedError(number, description);
}

void RecordingView::closeWindows()
{
    record(QStringLiteral("close windows"));
    m_inner.closeWindows();
}
