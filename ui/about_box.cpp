#include "ui/about_box.h"

#include "ui/form_metrics.h"
#include "ui/images.h"
#include "ui/system_info.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace {

struct LabelLayout
{
    const char *name;
    const char *text;
    QRect geometry;
};

// Who makes this tool and where to find it, as the About box shows them.
const LabelLayout kLabels[] = {
    {"lblAplicativo", "Configurador serial para Varlo - v 1.0   ", twipsRect(1080, 240, 3360, 195)},
    {"lblApl_Desenv", "Aplicativo desenvolvido por:", twipsRect(1080, 600, 1995, 195)},
    {"lblEmpresa", "Equipe Varlo", twipsRect(1080, 840, 2325, 195)},
    {"lblURL", "www.varlo.example", twipsRect(1080, 1200, 1590, 195)},
    {"Label3", "Captura de dados sem segredo", twipsRect(240, 2160, 2220, 195)},
};

QPushButton *addButton(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

} // namespace

frmSobre::frmSobre(Registry &registry, ProgramLauncher &launcher)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_registry(registry)
    , m_launcher(launcher)
{
    setObjectName(QStringLiteral("frmSobre"));
    setAttribute(Qt::WA_DeleteOnClose);
    useFormFont(this);
    setWindowTitle(QStringLiteral("Sobre..."));
    setWindowIcon(logoIcon());
    setFixedSize(twips(5100), twips(2580));

    // Created first so that it comes first in the focus order.
    QPushButton *cmdOK =
        addButton(this, "cmdOK", QStringLiteral("OK"), twipsRect(3600, 1440, 1260, 345));
    QPushButton *cmdSysInfo = addButton(this, "cmdSysInfo", QStringLiteral("&System Info..."),
                                        twipsRect(3600, 1920, 1275, 345));
    cmdOK->setDefault(true);
    cmdSysInfo->setAutoDefault(false);

    for (const LabelLayout &labelLayout : kLabels) {
        auto *label = new QLabel(QString::fromUtf8(labelLayout.text), this);
        label->setObjectName(QLatin1String(labelLayout.name));
        label->setGeometry(labelLayout.geometry);
        // The drawn width is the least: in a wider font the text keeps its whole width.
        label->resize(std::max(labelLayout.geometry.width(), label->sizeHint().width()),
                      labelLayout.geometry.height());
    }

    auto *picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(twipsRect(1080, 1680, 480, 480));
    picIcon->setPixmap(logoIcon().pixmap(32, 32));

    // Escape rejects the dialog, which closes it just as OK does.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this,
            [this] { StartSysInfo(m_registry, m_launcher, this); });
    cmdOK->setFocus();
}
