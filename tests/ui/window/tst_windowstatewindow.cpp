// The window as the user left it at the next start, its first start, and its dialogs placed on
// it and fitting a laptop screen.

#include "tests/ui/modalscript.h"
#include "tests/ui/windowfixture.h"

#include "ui/dialogs/comtradesetup.h"
#include "ui/dialogs/parameterssetup.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QtTest>

using namespace WindowSamples;

class TestWindowStateWindow : public QObject {
    Q_OBJECT

private slots:
    void restartKeepsSizeSplittersAndToolbars();
    void firstStartFitsTheScreen();
    void settingsDialogFitsALaptopAndIsCentred();
};

void TestWindowStateWindow::restartKeepsSizeSplittersAndToolbars()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("T", 3)})).isEmpty());
    MainWindow& first = fixture.open();
    first.resize(760, 540);
    QTRY_COMPARE(first.size(), QSize(760, 540));
    auto* projects = fixture.child<QSplitter>("splitter_2");
    auto* steps = fixture.child<QSplitter>("splitter");
    const int across = projects->sizes().at(0) + projects->sizes().at(1);
    const int down = steps->sizes().at(0) + steps->sizes().at(1);
    projects->setSizes({250, across - 250});
    steps->setSizes({down - 120, 120});
    const QList<int> projectSizes = projects->sizes();
    const QList<int> stepSizes = steps->sizes();
    QCOMPARE(projectSizes.at(0), 250);
    QCOMPARE(stepSizes.at(1), 120);
    fixture.action("actionViewToolBarTestEdit")->trigger();
    QVERIFY(fixture.child<QToolBar>("toolBarTestEdit")->isHidden());
    QVERIFY(first.close());

    MainWindow& second = fixture.open();
    QCOMPARE(second.size(), QSize(760, 540));
    QCOMPARE(fixture.child<QSplitter>("splitter_2")->sizes(), projectSizes);
    QCOMPARE(fixture.child<QSplitter>("splitter")->sizes(), stepSizes);
    QVERIFY(fixture.child<QToolBar>("toolBarTestEdit")->isHidden());
    QVERIFY(!fixture.action("actionViewToolBarTestEdit")->isChecked());
    QVERIFY(!fixture.child<QToolBar>("mainToolBar")->isHidden());
    QVERIFY(fixture.action("actionViewMainToolBar")->isChecked());
}

void TestWindowStateWindow::firstStartFitsTheScreen()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(available.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 minimum %5x%6").arg(window.geometry().x()).arg(window.geometry().y()).arg(window.width()).arg(window.height()).arg(window.minimumSizeHint().width()).arg(window.minimumSizeHint().height())));
    QCOMPARE(window.width(), std::min(available.width() - 16, 1600));
    // The projects tree takes a fifth of the width, the step table two thirds of the height,
    // once the window is laid out.
    auto* projects = fixture.child<QSplitter>("splitter_2");
    auto* steps = fixture.child<QSplitter>("splitter");
    auto treeShare = [projects] {
        const QList<int> across = projects->sizes();
        return std::abs(across.at(0) - std::max(180, (across.at(0) + across.at(1)) / 5));
    };
    QTRY_VERIFY2(treeShare() <= 8, qPrintable(QString::number(projects->sizes().at(0))));
    QTRY_VERIFY2(steps->sizes().at(0) >= 2 * steps->sizes().at(1) - 8,
                 qPrintable(QStringLiteral("%1 %2").arg(steps->sizes().at(0)).arg(steps->sizes().at(1))));
}

void TestWindowStateWindow::settingsDialogFitsALaptopAndIsCentred()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    window.setGeometry(40, 40, 720, 520);
    QTRY_COMPARE(window.size(), QSize(720, 520));
    QSize size;
    QPoint centre;
    QVERIFY(runModal<ParametersSetup>(&window, [&fixture] { fixture.action("actionProjectSetup")->trigger(); },
                                      [&](ParametersSetup& dialog) {
                                          size = dialog.frameGeometry().size();
                                          centre = dialog.geometry().center();
                                      }));
    // A 1366 × 768 screen less its task bar (40) and the dialog's title bar (40).
    QVERIFY2(size.height() <= 688, qPrintable(QString::number(size.height())));
    QVERIFY2(size.width() <= 1366, qPrintable(QString::number(size.width())));
    // Centred on the window where the screen lets it be (offscreen screens are 800 × 600).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (size.width() <= screen.width() && size.height() <= screen.height()) {
        QVERIFY2((centre - window.geometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    }
}

QTEST_MAIN(TestWindowStateWindow)
#include "tst_windowstatewindow.moc"
