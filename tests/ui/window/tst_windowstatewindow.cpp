// The window as the user left it at the next start, its first start, and its dialogs placed on
// it and fitting a laptop screen.

#include "tests/ui/modalscript.h"
#include "tests/ui/windowfixture.h"

#include "ui/dialogs/comtradesetup.h"
#include "ui/dialogs/parameterssetup.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"
#include "ui/window/windowstate.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

using namespace WindowSamples;

class TestWindowStateWindow : public QObject {
    Q_OBJECT

private slots:
    void restartKeepsSizeSplittersAndToolbars();
    void viewEntriesHideWhatTheyNameUntilShownAgain();
    void firstStartFitsTheScreen();
    void panelsOnALaptopScreen();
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

// «Вид › Показывать панели»: «Панель проекта» hides the projects panel, «Панель инструментов
// проекта» the project's toolbar, each alone; both stay hidden at the next start, and «Отобразить
// все панели» brings both back with their entries checked.
void TestWindowStateWindow::viewEntriesHideWhatTheyNameUntilShownAgain()
{
    WindowFixture fixture;
    MainWindow& first = fixture.open();
    auto* tree = fixture.child<QWidget>("projectsTreeWidget");
    auto* toolbar = fixture.child<QToolBar>("mainToolBar");
    fixture.action("actionViewMainToolBar")->trigger();
    QVERIFY(tree->isHidden());
    QVERIFY(!toolbar->isHidden());
    fixture.action("actionViewProjectToolBar")->trigger();
    QVERIFY(toolbar->isHidden());
    QVERIFY(!fixture.child<QToolBar>("toolBarTestEdit")->isHidden());
    QVERIFY(first.close());

    fixture.open();
    tree = fixture.child<QWidget>("projectsTreeWidget");
    toolbar = fixture.child<QToolBar>("mainToolBar");
    QVERIFY(tree->isHidden());
    QVERIFY(toolbar->isHidden());
    QVERIFY(!fixture.action("actionViewMainToolBar")->isChecked());
    QVERIFY(!fixture.action("actionViewProjectToolBar")->isChecked());

    fixture.action("actionViewAllToolbars")->trigger();
    QVERIFY(!tree->isHidden());
    QVERIFY(!toolbar->isHidden());
    QVERIFY(fixture.action("actionViewMainToolBar")->isChecked());
    QVERIFY(fixture.action("actionViewProjectToolBar")->isChecked());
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
    QTableWidget* list = fixture.testsList();
    const int listRows = WindowState::kFirstStartTestRows * list->verticalHeader()->defaultSectionSize();
    const int testsPanel = WindowState::keepsTestsRoom(available.height())
                               ? list->parentWidget()->height() - list->viewport()->height() + listRows
                               : 0;
    const int total = steps->sizes().at(0) + steps->sizes().at(1);
    QTRY_VERIFY2(std::abs(steps->sizes().at(0) - std::min(total * 2 / 3, total - testsPanel)) <= 8,
                 qPrintable(QStringLiteral("%1 %2").arg(steps->sizes().at(0)).arg(steps->sizes().at(1))));
}

// On a 1366 × 768 screen as the window first shares itself out: the tests list shows more than
// four tests, no step heading is narrower than its text (each has it whole as its tool tip), the
// projects panel goes and comes back with «Вид › Показывать панели › Панель проекта», and the
// panels can be resized.
void TestWindowStateWindow::panelsOnALaptopScreen()
{
    std::vector<Test> tests;
    for (int k = 0; k < 10; ++k)
        tests.push_back(manualTest(QByteArray("T") + QByteArray::number(k), 3));
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", tests)).isEmpty());
    MainWindow& window = fixture.open();
    // A 1366 × 768 laptop screen less its task bar and the window's frame.
    window.setGeometry(8, 40, 1350, 688);
    QTRY_COMPARE(window.size(), QSize(1350, 688));
    auto* projects = fixture.child<QSplitter>("splitter_2");
    auto* steps = fixture.child<QSplitter>("splitter");
    QTableWidget* list = fixture.testsList();
    const int listRows = WindowState::kFirstStartTestRows * list->verticalHeader()->defaultSectionSize();
    const int testsPanel = list->parentWidget()->height() - list->viewport()->height() + listRows;
    projects->setSizes(WindowState::firstStartProjectsSplit(projects->width()));
    steps->setSizes(WindowState::firstStartStepsSplit(steps->height(), testsPanel));
    QCoreApplication::processEvents();

    const int rowsShown = list->viewport()->height() / list->rowHeight(0);
    QVERIFY2(rowsShown > 4, qPrintable(QStringLiteral("%1 rows of %2 px in %3 px").arg(rowsShown)
                                           .arg(list->rowHeight(0)).arg(list->viewport()->height())));

    const StepsView* view = fixture.stepTable()->view();
    for (int column = 0; column < StepsModel::kColumnCount; ++column) {
        QVERIFY2(view->columnWidth(column) >= view->headingWidth(column), qPrintable(QString::number(column)));
        const QString heading = view->model()->headerData(column, Qt::Horizontal).toString();
        const QString tip = view->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
        QVERIFY2(!tip.isEmpty() && !tip.contains(QLatin1Char('\n')), qPrintable(heading));
    }

    QAction* panel = fixture.action("actionViewMainToolBar");
    QWidget* tree = fixture.child<QWidget>("projectsTreeWidget");
    QVERIFY(tree->isVisible());
    panel->trigger();
    QVERIFY(!tree->isVisible());
    QVERIFY(fixture.child<QWidget>("mainToolBar")->isVisible());
    QTRY_VERIFY(fixture.stepTable()->viewport()->width() > 0);
    panel->trigger();
    QVERIFY(tree->isVisible());

    // Both splitters give their panels what the user drags them to.
    const int across = projects->sizes().at(0) + projects->sizes().at(1);
    projects->setSizes({300, across - 300});
    QCOMPARE(projects->sizes().at(0), 300);
    const int down = steps->sizes().at(0) + steps->sizes().at(1);
    steps->setSizes({down - 250, 250});
    QCOMPARE(steps->sizes().at(1), 250);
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
