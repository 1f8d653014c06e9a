#pragma once

#include <QWidget>

class QProgressBar;

// "Aguarde...": shown while the device search runs, its bar counting the search's steps.
// It has no owner and no taskbar button; an operator who closes it anyway only destroys it.
class frmAguarde final : public QWidget
{
    Q_OBJECT
public:
    frmAguarde();

    void setProgress(int value);

private:
    QProgressBar *m_prgbarAguarde;
};
