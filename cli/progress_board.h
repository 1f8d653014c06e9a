#pragma once

#include "cli/progress_sink.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <mutex>

namespace cli {

// Progress on a terminal: one line per port, each rewritten in place, below which the cursor
// waits. The threads' writes go out one at a time and each in one piece.
class ProgressBoard final : public ProgressSink
{
public:
    // Whether `rows` lines fit on terminal `fd` below a line for the cursor (true when it does not
    // say): rows above its top could not be reached again.
    static bool fits(int fd, qsizetype rows);

    // Draws a line for each of `labels` on terminal `fd`.
    ProgressBoard(int fd, const QStringList &labels);

    void show(int row, const QString &text) override;
    // Takes the lines away again, leaving the cursor where the first one was.
    void erase();
    // Draws the lines again at the cursor, as they were last shown (after erase(), so that
    // something else can be printed above them).
    void redraw();

private:
    QByteArray line(int row, const QString &text) const;
    void write(const QByteArray &bytes);

    std::mutex m_mutex;
    int m_fd;
    QStringList m_labels;
    qsizetype m_labelWidth = 0;
    int m_columns; // 0 when the terminal does not say
    QStringList m_shown;
};

} // namespace cli
