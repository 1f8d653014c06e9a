#pragma once

#include "ops/device_view.h"

#include <QString>
#include <array>

namespace cli {

class ProgressSink;

// The operations' windows for one port of the command line: it answers the option questions
// from its own selection and shows the candidates tried and the write's attempts on a progress
// row. What an operation ended with comes back from the operation itself; nothing here ends the
// process.
class TerminalView final : public ops::DeviceView
{
public:
    enum class Stage { Read, Write, Confirm };

    // `progress` may be null: nothing is shown then.
    TerminalView(ProgressSink *progress, int row);

    // Says which operation the progress that follows belongs to.
    void beginStage(Stage stage) { m_stage = stage; }
    // Put before every progress text of the operations ("device 3, waiting"), or nothing.
    void setLabel(const QString &label) { m_label = label; }
    // Shows `text` as it is on the progress row.
    void showProgress(const QString &text);

    void setWindowEnabled(bool) override {}
    void setCommandEnabled(ops::Command, bool) override {}
    void setPanelText(ops::Panel, const QString &) override {}
    void DesabilitaOpcoes() override {}
    void HabilitaOpcoes() override {}
    bool isSelected(ops::Option option) const override { return m_selected.at(int(option)); }
    void selectOption(ops::Option option) override;
    void offerPort(int) override {}
    void showWaitWindow() override {}
    void setProgress(int) override {}
    void closeWaitWindow() override {}
    void candidateStarted(int number) override;
    void attemptStarted(int number) override;
    void showPortInUse() override {}
    void showUnexpectedError(int, const QString &) override {}
    void closeWindows() override {}

private:
    void show(const QString &text);

    ProgressSink *m_progress;
    int m_row;
    QString m_label;
    Stage m_stage = Stage::Read;
    std::array<bool, int(ops::Option::ProtocolCr) + 1> m_selected{};
};

} // namespace cli
