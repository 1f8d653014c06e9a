/*
 * Shows message boxes modally. Once a test has set an answer, it instead records the message and
 * returns that answer at once; each answer serves one message only.
 */
#include "ui/messages.h"

#include <optional>

namespace {
std::optional<QMessageBox::StandardButton> nextAnswer;
} // namespace

QMessageBox::StandardButton MessageBox::show(QWidget *parent, const Message &message)
{
    if (nextAnswer) {
        const QMessageBox::StandardButton answer = *nextAnswer;
        nextAnswer.reset();
        recorded().append(message);
        return answer;
    }
    QMessageBox box(message.icon, message.title, message.text, message.buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    nextAnswer = answer;
}

QList<MessageBox::Message> &MessageBox::recorded()
{
    // The list is a function-local static, created on first use and kept for the whole run.
    static QList<Message> messages;
    return messages;
}
