/*
 * Builds the wait window: a fixed-size tool window with one caption and a progress bar without
 * text, its range running from zero to ops::kProgressSteps. The main window creates it, passes
 * progress to it through setProgress and deletes it; WA_DeleteOnClose also deletes it when the
 * operator closes it.
 */
#include "ui/wait_window.h"

#include "ops/device_view.h"
#include "ui/form_metrics.h"
#include "ui/images.h"

#include <QLabel>
#include <QProgressBar>

frmAguarde::frmAguarde()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmAguarde"));
    setAttribute(Qt::WA_DeleteOnClose);
    useFormFont(this);
    setWindowTitle(QStringLiteral("Aguarde..."));
    setWindowIcon(magnifierIcon());
    setFixedSize(twips(3990), twips(1470));

    auto *label = new QLabel(QStringLiteral("Verificando configuração"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(twips(1080), twips(360));
    label->adjustSize();

    m_prgbarAguarde = new QProgressBar(this);
    m_prgbarAguarde->setObjectName(QStringLiteral("prgbarAguarde"));
    m_prgbarAguarde->setGeometry(twipsRect(480, 840, 3015, 255));
    m_prgbarAguarde->setRange(0, ops::kProgressSteps);
    m_prgbarAguarde->setValue(0);
    m_prgbarAguarde->setTextVisible(false);
}

void frmAguarde::setProgress(int value)
{
    // QProgressBar leaves its value unchanged when asked for one outside its range.
    m_prgbarAguarde->setValue(value);
}
