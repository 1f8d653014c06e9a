#pragma once

#include "ops/device_view.h"

#include <QString>
#include <array>
#include <optional>

namespace cli {

class ProgressSink;

// The operations' windows for one port of the command line: it keeps what the windows would
// show, answers the option questions from its own selection, and turns the search's progress and
// the write's retries into a progress row. Nothing here ends the process.
class TerminalView final : public ops::DeviceView
{
public:
    enum class Stage { Read, Write, Confirm };

    struct UnexpectedError
    {
        int number;
        QString description;
    };

    // `progress` may be null: nothing is shown then.
    TerminalView(ProgressSink *progress, int row);

    // Starts the account of one operation.
    void beginStage(Stage stage);
    // Put before every progress text of the operations ("device 3, waiting"), or nothing.
    void setLabel(const QString &label) { m_label = label; }
    // Shows `text` as it is on the progress row.
    void showProgress(const QString &text);

    // What the last operation left.
    const QString &panelText(ops::Panel panel) const { return m_panels.at(int(panel) - 1); }
    bool portInUseShown() const { return m_portInUse; }
    const std::optional<UnexpectedError> &unexpectedError() const { return m_error; }
    // The last failed exchange ("Erro de timeout", "Erro - <NAK>"...), or empty.
    const QString &lastFailure() const { return m_lastFailure; }
    // "cr" or "stx" as the protocol options show it, or empty when neither is selected.
    QString selectedProtocol() const;

    void setWindowEnabled(bool) override {}
    void setCommandEnabled(ops::Command, bool) override {}
    void setPanelText(ops::Panel panel, const QString &text) override;
    void DesabilitaOpcoes() override {}
    void HabilitaOpcoes() override {}
    bool isSelected(ops::Option option) const override { return m_selected.at(int(option)); }
    void selectOption(ops::Option option) override;
    void offerPort(int) override {}
    void showWaitWindow() override {}
    void setProgress(int value) override;
    void closeWaitWindow() override {}
    void showPortInUse() override { m_portInUse = true; }
    void showUnexpectedError(int number, const QString &description) override;
    void closeWindows() override {}

private:
    void show(const QString &text);

    ProgressSink *m_progress;
    int m_row;
    QString m_label;
    Stage m_stage = Stage::Read;
    std::array<QString, 3> m_panels;
    std::array<bool, int(ops::Option::ProtocolCr) + 1> m_selected{};
    int m_lastProgress = 0;
    int m_tried = 0; // candidates the search has tried so far
    bool m_searchOver = false;
    bool m_portInUse = false;
    std::optional<UnexpectedError> m_error;
    QString m_lastFailure;
};

} // namespace cli
