/*
 * Tests the about box, built over a fake registry and launcher: the text and place of each
 * control, the window's frame, the three ways it closes, and the System Info button with and
 * without a tool path in the registry. AboutFixture builds and shows a fresh box for each test and
 * deletes it afterwards. Its QPointer lets a test see whether a close has already destroyed the
 * box. The recorded message boxes are shared by all tests, so cleanup() empties them after each
 * one, and counts start from zero.
 */
#include "tests/ui/fake_system.h"
#include "ui/about_box.h"
#include "ui/messages.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Turns twips into pixels at 15 twips a pixel, rounding down: twips(1080, 240, 3360, 195) gives
// (72, 16, 224, 13).
QRect twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

struct AboutFixture
{
    FakeRegistry registry;
    FakeLauncher launcher;
    // The pointer turns null once the box is deleted, whoever deletes it.
    QPointer<frmSobre> box = new frmSobre(registry, launcher);

    AboutFixture() { box->show(); }
    // Deleting a null pointer does nothing, so this works whether or not a close already destroyed
    // the box.
    ~AboutFixture() { delete box.data(); }

    QPushButton *button(const QString &name) const { return box->findChild<QPushButton *>(name); }
};

} // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { MessageBox::recorded().clear(); }

    void contents_data();
    void contents();
    void frame();
    void closes_data();
    void closes();
    void sysInfoStartsTheTool();
    void sysInfoWithoutToolShowsTheMessageAndStays();
};

void TestAboutBox::contents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");

    // The trailing spaces are part of the text being compared.
    QTest::newRow("lblAplicativo")
        << "lblAplicativo"
        << "Configurador serial para Varlo - v 1.0   " << twips(1080, 240, 3360, 195);
    QTest::newRow("lblApl_Desenv") << "lblApl_Desenv"
                                   << "Aplicativo desenvolvido por:" << twips(1080, 600, 1995, 195);
    QTest::newRow("lblEmpresa") << "lblEmpresa"
                                << "Equipe Varlo" << twips(1080, 840, 2325, 195);
    QTest::newRow("lblURL") << "lblURL"
                            << "www.varlo.example" << twips(1080, 1200, 1590, 195);
    QTest::newRow("Label3") << "Label3"
                            << "Captura de dados sem segredo" << twips(240, 2160, 2220, 195);
    QTest::newRow("picIcon") << "picIcon"
                             << "" << twips(1080, 1680, 480, 480);
    QTest::newRow("cmdOK") << "cmdOK"
                           << "OK" << twips(3600, 1440, 1260, 345);
    QTest::newRow("cmdSysInfo") << "cmdSysInfo"
                                << "&System Info..." << twips(3600, 1920, 1275, 345);
}

void TestAboutBox::contents()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);

    AboutFixture f;
    QWidget *control = f.box->findChild<QWidget *>(name);
    QVERIFY(control);
    // A control that is not a label is read as a push button.
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    else
        QCOMPARE(qobject_cast<QPushButton *>(control)->text(), text);
    QCOMPARE(control->pos(), geometry.topLeft());
    QCOMPARE(control->height(), geometry.height());
    // Position and height must match exactly; only a label's width may exceed the design.
    if (qobject_cast<QLabel *>(control)) {
        // A label may grow to the right so that its whole text shows, but stays in the box.
        QVERIFY(control->width() >= geometry.width());
        QVERIFY(control->width() >= control->sizeHint().width());
        QVERIFY(control->geometry().right() < f.box->width());
    } else {
        QCOMPARE(control->width(), geometry.width());
    }
}

void TestAboutBox::frame()
{
    AboutFixture f;
    // The focus checks below need the window to be active.
    QVERIFY(QTest::qWaitForWindowActive(f.box));
    QCOMPARE(f.box->windowTitle(), QStringLiteral("Sobre..."));
    // Equal minimum and maximum sizes keep the box at one fixed size.
    QCOMPARE(f.box->minimumSize(), QSize(340, 172));
    QCOMPARE(f.box->maximumSize(), QSize(340, 172));
    QVERIFY(!(f.box->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(f.box->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!f.box->isModal());
    QVERIFY(!f.box->parentWidget());

    const QPixmap logo = f.box->findChild<QLabel *>(QStringLiteral("picIcon"))->pixmap();
    // The device-independent size keeps the expected 32 by 32 whatever the screen's scale factor.
    QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(32, 32));

    QVERIFY(f.button(QStringLiteral("cmdOK"))->isDefault());
    QCOMPARE(QApplication::focusWidget(), f.button(QStringLiteral("cmdOK")));
    QCOMPARE(f.button(QStringLiteral("cmdOK"))->nextInFocusChain(),
             f.button(QStringLiteral("cmdSysInfo")));
}

void TestAboutBox::closes_data()
{
    QTest::addColumn<int>("key"); // 0: a click on OK

    QTest::newRow("OK") << 0;
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestAboutBox::closes()
{
    QFETCH(int, key);

    AboutFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.box));
    // The key goes to the widget with focus, which frame() shows is cmdOK, the default button.
    if (key)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    else
        QTest::mouseClick(f.button(QStringLiteral("cmdOK")), Qt::LeftButton);
    QVERIFY(!f.box->isVisible());
    // Runs the deletions the close posted, so that the pointer can show whether the box destroyed
    // itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(!f.box, "closing destroys the box");
}

void TestAboutBox::sysInfoStartsTheTool()
{
    AboutFixture f;
    // The string value holds 14 bytes, the path plus a terminating NUL; the launch must get the
    // path without it.
    f.registry.keys[kSysInfoPathKey][kSysInfoPathValue] = {Registry::kString,
                                                           QByteArray("/usr/bin/tool\0", 14)};
    QTest::mouseClick(f.button(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    // The launcher records the program, then its arguments, so a one-item list means a start with
    // no arguments.
    QCOMPARE(f.launcher.started, QStringList{QStringLiteral("/usr/bin/tool")});
    QVERIFY(f.box->isVisible());
}

void TestAboutBox::sysInfoWithoutToolShowsTheMessageAndStays()
{
    AboutFixture f;
    // The answer is set before the click that raises the message.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(f.button(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    // No registry key is set in this test, so nothing may be started.
    QVERIFY(f.launcher.started.isEmpty());
    QCOMPARE(MessageBox::recorded().size(), 1);
    QCOMPARE(MessageBox::recorded().first().text,
             QStringLiteral("System Information Is Unavailable At This Time"));
    QVERIFY(f.box->isVisible());
}

QTEST_MAIN(TestAboutBox)
#include "tst_about_box.moc"
