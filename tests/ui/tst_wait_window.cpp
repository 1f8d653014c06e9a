/*
 * Checks the "Aguarde..." wait window that the main window shows, fills and closes during an
 * operation. Windows are found among the visible top-level widgets by object name, and the
 * progress bar by its own name inside that window. The tests cover its fixed appearance and a
 * fresh bar on each show. They also check that closing twice or without a window does nothing, and
 * that the operator closing it does not stop later progress calls.
 */
#include "tests/ui/window_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

namespace {

// Returns null when no wait window is visible, and also when more than one is, so a leftover
// duplicate also fails the checks.
QWidget *openWaitWindow()
{
    const QWidgetList open = topLevels(QStringLiteral("frmAguarde"));
    return open.size() == 1 ? open.first() : nullptr;
}

QProgressBar *bar()
{
    QWidget *window = openWaitWindow();
    return window ? window->findChild<QProgressBar *>(QStringLiteral("prgbarAguarde")) : nullptr;
}

} // namespace

class TestWaitWindow : public QObject
{
    Q_OBJECT

private slots:
    void looksAsDrawn();
    void eachShowStartsAFreshBar();
    void closingTwiceIsHarmless();
    void operatorClosingItLeavesTheOperationRunning();
};

void TestWaitWindow::looksAsDrawn()
{
    WindowFixture f;
    f.window.showWaitWindow();
    QWidget *window = openWaitWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Aguarde..."));
    QVERIFY2(!window->parentWidget(), "it has no owner");
    QCOMPARE(window->windowType(), Qt::Tool);
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(window->minimumSize(), QSize(266, 98));
    QCOMPARE(window->maximumSize(), QSize(266, 98));
    QVERIFY(!window->windowIcon().isNull());

    auto *label = window->findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Verificando configuração"));
    QCOMPARE(label->pos(), QPoint(72, 24));
    QVERIFY(label->width() >= label->sizeHint().width());

    QCOMPARE(bar()->geometry(), QRect(32, 56, 201, 17));
    QCOMPARE(bar()->minimum(), 0);
    QCOMPARE(bar()->maximum(), 132);
    QCOMPARE(bar()->value(), 0);
    QCOMPARE(bar()->orientation(), Qt::Horizontal);
}

void TestWaitWindow::eachShowStartsAFreshBar()
{
    WindowFixture f;
    f.window.showWaitWindow();
    QPointer<QWidget> first = openWaitWindow();
    // Steps the bar up to its maximum of 132, which the check below expects it to hold.
    for (int value = 4; value <= 132; ++value)
        f.window.setProgress(value);
    QCOMPARE(bar()->value(), 132);
    f.window.closeWaitWindow();
    // The QPointer clears itself once the widget is deleted, proving the window is destroyed and
    // not just hidden.
    QVERIFY2(!first, "closing destroys the window");
    QVERIFY(!openWaitWindow());

    f.window.showWaitWindow();
    QVERIFY(openWaitWindow());
    QCOMPARE(bar()->value(), 0);

    // A second show while one is open replaces it.
    f.window.setProgress(7);
    // Showing again while one is open must leave a single window with its bar back at zero.
    f.window.showWaitWindow();
    QCOMPARE(bar()->value(), 0);
    f.window.closeWaitWindow();
    QVERIFY(!openWaitWindow());
}

void TestWaitWindow::closingTwiceIsHarmless()
{
    WindowFixture f;
    f.window.closeWaitWindow();
    f.window.showWaitWindow();
    f.window.closeWaitWindow();
    f.window.closeWaitWindow();
    // Progress sent with no window open is expected to be ignored without error.
    f.window.setProgress(10);
    QVERIFY(!openWaitWindow());
}

void TestWaitWindow::operatorClosingItLeavesTheOperationRunning()
{
    WindowFixture f;
    f.window.showWaitWindow();
    f.window.setProgress(20);
    QPointer<QWidget> window = openWaitWindow();
    QVERIFY(window->close());
    // Runs pending deferred deletions now, so a deletion the close scheduled happens before the
    // QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);

    f.window.setProgress(21);
    f.window.closeWaitWindow();
    QVERIFY(!openWaitWindow());
}

QTEST_MAIN(TestWaitWindow)
#include "tst_wait_window.moc"
