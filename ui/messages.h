#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

// The title of the main window and of the program's own messages.
inline const QString kApplicationTitle = QStringLiteral("Configurador serial para Varlo");

// Every message box of the program goes through here, so that a test can answer one without
// running its modal loop.
class MessageBox
{
public:
    struct Message
    {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    };

    // Shows the box and returns the button that closed it.
    static QMessageBox::StandardButton show(QWidget *parent, const Message &message);

    // The next message is not shown: it is recorded and answered with `answer`.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The messages answered that way, oldest first.
    static QList<Message> &recorded();
};
