#pragma once

#include "ops/device_view.h"

#include <QList>
#include <QString>
#include <QStringList>

class Clock;

// Passes every call on to the real window and keeps a log of them in order, each stamped with
// the time it happened at, so that tests can check sequences the widgets do not keep
// (panel texts that were replaced, progress values, the order of enabling steps).
class RecordingView final : public ops::DeviceView
{
public:
    struct Entry
    {
        double at; // seconds since midnight
        QString what;
    };

    RecordingView(ops::DeviceView &inner, Clock &clock)
        : m_inner(inner)
        , m_clock(clock)
    {}

    const QList<Entry> &entries() const { return m_entries; }
    // The log without time stamps, optionally only the entries that start with `prefix`.
    QStringList log(const QString &prefix = QString()) const;
    QList<int> progressValues() const;
    // The numbers told, kept apart from the log: the window does nothing with them.
    const QList<int> &candidatesStarted() const { return m_candidates; }
    const QList<int> &attemptsStarted() const { return m_attempts; }
    void clear()
    {
        m_entries.clear();
        m_candidates.clear();
        m_attempts.clear();
    }

    void setWindowEnabled(bool enabled) override;
    void setCommandEnabled(ops::Command command, bool enabled) override;
    void setPanelText(ops::Panel panel, const QString &text) override;
    void DesabilitaOpcoes() override;
    void HabilitaOpcoes() override;
    bool isSelected(ops::Option option) const override { return m_inner.isSelected(option); }
    void selectOption(ops::Option option) override;
    void offerPort(int commPort) override;
    void showWaitWindow() override;
    void setProgress(int value) override;
    void closeWaitWindow() override;
    void candidateStarted(int number) override;
    void attemptStarted(int number) override;
    void showPortInUse() override;
    void showUnexpectedError(int number, const QString &description) override;
    void closeWindows() override;

private:
    void record(const QString &what);

    ops::DeviceView &m_inner;
    Clock &m_clock;
    QList<Entry> m_entries;
    QList<int> m_candidates;
    QList<int> m_attempts;
};

QString commandName(ops::Command command);
QString optionName(ops::Option option);
