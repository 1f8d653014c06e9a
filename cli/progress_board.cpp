#include "cli/progress_board.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {

const QString kWaiting = QStringLiteral("waiting");

// The terminal's size, zero where it does not say.
winsize terminalSize(int fd)
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        return winsize{};
    return size;
}

QByteArray escape(int count, char command)
{
    return "\x1b[" + QByteArray::number(count) + command;
}

} // namespace

ProgressBoard::ProgressBoard(int fd, const QStringList &labels)
    : m_fd(fd)
    , m_labels(labels)
    , m_columns(terminalSize(fd).ws_col)
{
    for (const QString &label : labels)
        m_labelWidth = std::max(m_labelWidth, label.size());
    for (int row = 0; row < labels.size(); ++row)
        m_shown.append(kWaiting);
    redraw();
}

void ProgressBoard::redraw()
{
    const std::lock_guard lock(m_mutex);
    QByteArray block;
    for (int row = 0; row < m_labels.size(); ++row)
        block += line(row, m_shown.at(row)) + '\n';
    write(block);
}

bool ProgressBoard::fits(int fd, qsizetype rows)
{
    const int lines = terminalSize(fd).ws_row;
    return lines == 0 || rows < lines;
}

void ProgressBoard::show(int row, const QString &text)
{
    const std::lock_guard lock(m_mutex);
    if (m_shown.at(row) == text)
        return;
    m_shown[row] = text;
    // Up to the row, rewrite it whole, and back down below the block.
    const int up = int(m_labels.size()) - row;
    write(escape(up, 'A') + '\r' + escape(2, 'K') + line(row, text) + escape(up, 'B') + '\r');
}

void ProgressBoard::erase()
{
    const std::lock_guard lock(m_mutex);
    if (!m_labels.isEmpty())
        write(escape(int(m_labels.size()), 'A') + '\r' + escape(0, 'J'));
}

QByteArray ProgressBoard::line(int row, const QString &text) const
{
    QString whole = m_labels.at(row).leftJustified(m_labelWidth) + QStringLiteral("  ") + text;
    // A line that wrapped would move every row below it.
    if (m_columns > 1)
        whole.truncate(m_columns - 1);
    return whole.toUtf8();
}

void ProgressBoard::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Progress that cannot be shown is not worth failing the work for.
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace cli
