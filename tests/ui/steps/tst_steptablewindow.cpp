// The step table of the main window: the active test in one view under one header, the column
// widths kept, the COMTRADE row with its file chooser, and how edits and selections reach the window.

#include "tests/ui/windowfixture.h"

#include "engine/steprecords.h"
#include "storage/projectdocument.h"
#include "storage/workspace.h"
#include "ui/steps/stepitemdelegate.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"

#include <QAbstractItemModelTester>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace WindowSamples;

namespace {

// What resizing the view's columns to their contents gives: the cells' width or the heading's,
// which counts even where the header is hidden.
int contentsWidth(const StepsView* view, int column)
{
    const QAbstractItemView* base = view;
    return std::max(base->sizeHintForColumn(column), view->header()->sectionSizeHint(column));
}

// A column is never narrower than its heading.
int atLeastHeading(const StepsView* view, int column, int width)
{
    return std::max(width, view->headingWidth(column));
}

// What the assessment's columns show at their widest: the longest expected change, a time of
// 100 s, a tolerance of 100 s, 100 %, a change where none was expected at 100 s, then the check
// box of the end on the contact (no text) and a delay of 100 s.
QString widestAssessmentText(int column)
{
    const QStringList texts = {"нет изменения", "100.000", "−100.000", "100.0", "✗ изменение в 100.000 с", "", "100.000"};
    return texts.at(column - 25);
}

std::vector<int> widthsOf(const StepsView* view)
{
    std::vector<int> widths;
    for (int column = 0; column < StepsModel::kColumnCount; ++column)
        widths.push_back(view->columnWidth(column));
    return widths;
}

// Three steps whose columns 12 to 15 differ in their contents.
Project stepsOfDifferentWidths()
{
    Test test = manualTest("A", 3);
    test.step(0)->isInterpolated = true;
    test.step(2)->addBlockState({12345.5f, true});
    return project("p", {test});
}

QPoint cellCentre(const StepLines* view, int row, int column)
{
    return view->visualRect(view->model()->index(row, column)).center();
}

// A press, a release and the double click, as the platform delivers them.
void doubleClick(StepsView* view, int row, int column)
{
    const QPoint centre = view->visualRect(view->model()->index(row, column)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// What the delegate does when an editor is confirmed, without waiting for its queued call.
void commit(StepLines* view, QWidget* editor)
{
    emit view->itemDelegate()->commitData(editor);
    emit view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Types a current into cell (0, 1) of a step view through its spin-box editor, as a user does.
bool typeCurrentA(StepLines* view, int amperes)
{
    const QModelIndex cell = view->model()->index(0, 1);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* spin = view->findChild<QSpinBox*>();
    if (!spin)
        return false;
    spin->setValue(amperes);
    commit(view, spin);
    return true;
}

// The check box of a cell where the view draws it.
QPoint checkBoxCentre(const StepLines* view, const QModelIndex& index)
{
    struct Probe : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    Probe().initStyleOption(&option, view->sourceIndex(index));
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view->view()).center();
}

} // namespace

class TestStepTableWindow : public QObject {
    Q_OBJECT

private slots:
    void editInTheStepWhereARunStoppedTakesItsMark();
    void firstFillWidths();
    void dragSetsEveryStepAndSurvives();
    void headerStaysAboveTheSteps_data();
    void headerStaysAboveTheSteps();
    void stepViewSettings();
    void comtradeRow();
    void comtradeFileChooser();
    void harmonicsCountAddsLinesInPlace();
    void valueEditDoesNotRebuild();
    void typedValuesShowInTheTestsList();
    void typingOnACellStoresAndMovesOn();
    void editorOpenWhileSwitchingTests();
    void selectionRules();
    void hiddenResults();
    void rebuildKeepsPlaceAndResultsBesideTheNumber();
    void stepEndsOnTheContactByMouseAndKeys();
    void recordsShowAsTheRunStoresThem();
};

void TestStepTableWindow::firstFillWidths()
{
    // No widths are known yet: the project is opened into a window that has shown no step.
    WindowFixture fixture;
    const QString file = fixture.path(QStringLiteral("a.prj"));
    QVERIFY(fixture.writeProject(file, stepsOfDifferentWidths()));
    MainWindow& window = fixture.open();
    fixture.dialogs.fileNames.enqueue(file);
    fixture.action("actionProjectOpen")->trigger();
    QCOMPARE(fixture.stepTable()->rowCount(), 3);

    const StepsView* view = fixture.stepTable()->view();
    {
        for (int c = 0; c < StepsModel::kColumnCount; ++c) {
            const QString where = QStringLiteral("column %1: %2").arg(c).arg(view->columnWidth(c));
            if (c >= 25) {
                // The assessment: its contents, and the widest text it can show, fit.
                QVERIFY2(view->columnWidth(c) >= contentsWidth(view, c), qPrintable(where));
                QVERIFY2(view->columnWidth(c) > view->fontMetrics().horizontalAdvance(widestAssessmentText(c)),
                         qPrintable(where));
                continue;
            }
            // The contact's states: wide enough for how a marked step ended.
            if (c == StepsModel::ColumnStates) {
                QVERIFY2(view->columnWidth(c) > view->fontMetrics().horizontalAdvance(QStringLiteral("конец по времени")),
                         qPrintable(where));
                continue;
            }
            const bool ownWidth = c == 0 || (c >= 12 && c <= 15);
            QVERIFY2(view->columnWidth(c) == atLeastHeading(view, c, ownWidth ? contentsWidth(view, c) : 64),
                     qPrintable(where));
        }
    }

    // Showing the test again keeps the widths.
    const std::vector<int> first = widthsOf(view);
    fixture.action("actionHideSomeResults")->trigger();
    fixture.selectTest(0);
    QCOMPARE(widthsOf(view), first);
    QVERIFY(!window.isModified());
    // The widths kept for the next start are the view's.
    QVERIFY(window.close());
    for (int c = 0; c < int(first.size()); ++c)
        QCOMPARE(fixture.setting(QStringLiteral("ColumnWidhts/%1").arg(c)).toInt(), first[static_cast<size_t>(c)]);
}

void TestStepTableWindow::dragSetsEveryStepAndSurvives()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(stepsOfDifferentWidths()).isEmpty());
    MainWindow& window = fixture.open();

    // The user drags the edge of a heading above the steps.
    const int width = atLeastHeading(fixture.stepTable()->view(), 3, 90) + 10;
    fixture.stepTable()->view()->header()->resizeSection(3, width);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(fixture.stepView(row)->columnWidth(3), width);
    // Dragged narrower than its heading, a column stops at the heading.
    fixture.stepTable()->view()->header()->resizeSection(4, 2);
    QCOMPARE(fixture.stepView(0)->columnWidth(4), fixture.stepTable()->view()->headingWidth(4));

    fixture.action("actionHideSomeResults")->trigger();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(fixture.stepView(row)->columnWidth(3), width);

    QVERIFY(window.close());
    QCOMPARE(fixture.setting(QStringLiteral("ColumnWidhts/3")).toInt(), width);
    fixture.open();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(fixture.stepView(row)->columnWidth(3), width);
}

void TestStepTableWindow::headerStaysAboveTheSteps_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("toLastStep");
    QTest::addColumn<int>("sideways");

    QTest::newRow("one step") << 1 << false << 0;
    QTest::newRow("20 steps, at the top") << 20 << false << 0;
    QTest::newRow("20 steps, at the last") << 20 << true << 0;
    QTest::newRow("20 steps, at the last, columns scrolled") << 20 << true << 250;
    QTest::newRow("20 steps, columns scrolled to the end") << 20 << true << -1;
}

void TestStepTableWindow::headerStaysAboveTheSteps()
{
    QFETCH(int, steps);
    QFETCH(bool, toLastStep);
    QFETCH(int, sideways);

    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", steps, 0, 2)})).isEmpty());
    MainWindow& window = fixture.open();
    window.resize(1000, 700);
    StepTableProbe* table = fixture.stepTable();
    StepsView* view = table->view();
    if (steps > 1)
        QTRY_VERIFY(table->verticalScrollBar()->maximum() > 0);
    QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 250);

    const int row = toLastStep ? steps - 1 : 0;
    table->scrollTo(table->model()->index(row, 0));
    table->horizontalScrollBar()->setValue(sideways < 0 ? table->horizontalScrollBar()->maximum() : sideways);
    QCoreApplication::processEvents();

    // One header, above the steps, the whole width of what the steps show.
    const QHeaderView* header = view->header();
    QVERIFY(header->isVisible());
    const QRect headerArea(header->mapTo(view, QPoint(0, 0)), header->size());
    const QRect stepsArea(view->viewport()->mapTo(view, QPoint(0, 0)), view->viewport()->size());
    QVERIFY2(view->contentsRect().contains(headerArea), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(headerArea.x())
                                                                       .arg(headerArea.y()).arg(headerArea.width())
                                                                       .arg(headerArea.height())));
    QCOMPARE(headerArea.bottom() + 1, stepsArea.top());
    QCOMPARE(headerArea.left(), stepsArea.left());
    QCOMPARE(headerArea.width(), stepsArea.width());
    QVERIFY(headerArea.height() >= header->fontMetrics().height());

    // The step scrolled to is in view, and every heading in view stands over its cells: those of
    // the number and the results over the columns that stay in view.
    const StepLines* step = fixture.stepView(row);
    QVERIFY(stepsArea.intersects(QRect(step->mapTo(view, QPoint(0, 0)), step->size())));
    const std::vector<int>& frozen = StepsView::frozenColumns();
    int headingsInView = 0;
    for (int column = 0; column < step->model()->columnCount(); ++column) {
        const bool stays = std::find(frozen.begin(), frozen.end(), column) != frozen.end();
        const QHeaderView* over = stays ? view->frozenView()->header() : header;
        const QRect cell = step->visualRect(step->model()->index(0, column));
        const int cellLeft = step->viewport()->mapTo(view, cell.topLeft()).x();
        const int headingLeft = over->mapTo(view, QPoint(over->sectionViewportPosition(column), 0)).x();
        QCOMPARE(over->sectionSize(column), step->columnWidth(column));
        QVERIFY2(headingLeft == cellLeft, qPrintable(QStringLiteral("column %1: heading at %2, cells at %3")
                                                         .arg(column).arg(headingLeft).arg(cellLeft)));
        if (headingLeft >= stepsArea.left() && headingLeft < stepsArea.right())
            ++headingsInView;
    }
    QVERIFY(headingsInView > 3);
    QVERIFY(!window.isModified());
}

void TestStepTableWindow::stepViewSettings()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2, 3, 2)})).isEmpty());
    fixture.open();

    const StepsView* view = fixture.stepTable()->view();
    QVERIFY(qobject_cast<StepsModel*>(view->model()));
    QVERIFY(qobject_cast<StepItemDelegate*>(view->itemDelegate()));
    QCOMPARE(view->editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!view->rootIsDecorated());
    for (int row = 0; row < 2; ++row) {
        StepLines* step = fixture.stepView(row);
        // The fundamental, the phases and three harmonics, always unfolded.
        QCOMPARE(step->model()->rowCount(), 5);
        QCOMPARE(step->model()->index(0, 0).data().toInt(), row + 1);
        QVERIFY(view->isExpanded(view->model()->index(row, 0)));
        for (int line = 0; line < 5; ++line)
            QVERIFY(step->rowHeight(line) > 0);
    }
}

void TestStepTableWindow::comtradeRow()
{
    WindowFixture fixture;
    fixture.writeSetting(QStringLiteral("MaxVisibleBlockStates"), 1);
    QVERIFY(!fixture.rememberProject(project("p", {comtradeTest("C", "запись.cfg", 3)})).isEmpty());
    MainWindow& window = fixture.open();
    StepTableProbe* table = fixture.stepTable();

    QVERIFY(!table->view()->header()->isHidden());
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->rowCount(), 1);
    QStringList labels;
    for (int column = 0; column < 4; ++column)
        labels << table->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(labels, QStringList({"№", "Файл", "Время (с)", "БК"}));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("запись.cfg"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("0.000\n0.500\n1.000"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Откл\nВкл\nОткл"));
    for (int column : {0, 2, 3})
        QVERIFY(!(table->model()->index(0, column).flags() & Qt::ItemIsEditable));
    QVERIFY(table->model()->index(0, 1).flags() & Qt::ItemIsEditable);
    QVERIFY(!window.isModified());

    fixture.action("actionHideSomeResults")->trigger();
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("0.000\n..."));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Откл\n..."));
    QVERIFY(!window.isModified());

    // The file cell has no editor of its own: the file comes from the chooser.
    table->setCurrentCell(0, 1);
    table->view()->setFocus();
    QTest::keyClick(table->view(), Qt::Key_F2);
    QVERIFY(!table->view()->findChild<QLineEdit*>());
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void TestStepTableWindow::comtradeFileChooser()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {comtradeTest("C")})).isEmpty());
    MainWindow& window = fixture.open();
    StepTableProbe* table = fixture.stepTable();
    QCOMPARE(table->item(0, 1)->text(), QString());

    for (int column : {0, 2, 3})
        doubleClick(table->view(), 0, column);
    QVERIFY(fixture.dialogs.shown.isEmpty());

    doubleClick(table->view(), 0, 1);
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"open"}));
    QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Открыть файл данных"));
    QVERIFY(window.currentProject().tests[0].comtrade()->fileName.isEmpty());
    QVERIFY(!window.isModified());

    const QString chosen = fixture.path(QStringLiteral("осциллограмма.cfg"));
    fixture.dialogs.fileNames.enqueue(chosen);
    doubleClick(table->view(), 0, 1);
    QCOMPARE(QString::fromUtf8(window.currentProject().tests[0].comtrade()->fileName), chosen);
    QCOMPARE(table->item(0, 1)->text(), chosen);
    QVERIFY(window.isModified());
}

void TestStepTableWindow::harmonicsCountAddsLinesInPlace()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 3)})).isEmpty());
    MainWindow& window = fixture.open();
    StepTableProbe* table = fixture.stepTable();
    table->selectRow(1);
    const QSignalSpy resets(static_cast<QAbstractItemModel*>(table->model()), &QAbstractItemModel::modelReset);

    StepLines* step = fixture.stepView(1);
    const QModelIndex count = step->model()->index(0, StepsModel::ColumnHarmonicsCount);
    step->setCurrentIndex(count);
    step->edit(count);
    auto* combo = step->findChild<QComboBox*>();
    QVERIFY(combo);
    combo->setCurrentIndex(2);
    commit(step, combo);

    // The step's lines come under it; nothing else is shown again.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(fixture.stepView(1)->model()->rowCount(), 4);
    QVERIFY(table->view()->isExpanded(table->model()->index(1, 0)));
    QCOMPARE(window.currentProject().tests[0].step(1)->harmonicsCount, 2);
    QCOMPARE(window.currentProject().tests[0].step(1)->harmonics[1].h, 3);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), 1);
    QVERIFY(window.isModified());
    QCOMPARE(table->rowCount(), 3);
}

void TestStepTableWindow::valueEditDoesNotRebuild()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2)})).isEmpty());
    MainWindow& window = fixture.open();
    StepLines* view = fixture.stepView(0);
    const QModelIndex current = view->model()->index(0, 1);
    QVERIFY(typeCurrentA(view, 2500));

    QCOMPARE(fixture.stepView(0), view);
    QCOMPARE(window.currentProject().tests[0].step(0)->currentARms, 2500);
    QCOMPARE(current.data().toInt(), 2500);
    QVERIFY(window.isModified());
}

void TestStepTableWindow::typedValuesShowInTheTestsList()
{
    // A new step has no values, so its test has no signal yet; typing a current gives it one.
    Test test("A");
    test.addStep();
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    fixture.open();
    QCOMPARE(fixture.testRow(0)[3], QStringLiteral("-"));
    QVERIFY(typeCurrentA(fixture.stepView(0), 100));
    QCOMPARE(fixture.testRow(0)[3], QStringLiteral("+"));
    QCOMPARE(fixture.testsList()->selectionModel()->selectedRows().size(), 1);
    // Undo names what it would undo.
    QCOMPARE(fixture.action("actionEditUndo")->text(), QStringLiteral("Отменить: изменение значения"));
}

void TestStepTableWindow::typingOnACellStoresAndMovesOn()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2)})).isEmpty());
    MainWindow& window = fixture.open();
    // Editors close when the focus leaves them, which it does from a window that is not active.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto typeOn = [](StepLines* view, int row, int column, const QString& text, Qt::Key end) {
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row, column));
        QTest::keyClick(view->view(), text.at(0).toLatin1());
        QAbstractSpinBox* editor = nullptr;
        for (QAbstractSpinBox* open : view->findChildren<QAbstractSpinBox*>())
            editor = open->isVisible() ? open : editor;
        if (!editor)
            return false;
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, end);
        return QTest::qWaitFor([editor] { return !editor->isVisible(); });
    };
    // Kilovolts with a comma, stored to the 10 V.
    QVERIFY(typeOn(fixture.stepView(0), 0, 4, QStringLiteral("5,77"), Qt::Key_Return));
    QCOMPARE(window.currentProject().tests[0].step(0)->voltageARms, 5770);
    QVERIFY(window.isModified());
    // A duration to the millisecond; Tab moves right.
    QVERIFY(typeOn(fixture.stepView(0), 0, 14, QStringLiteral("0.125"), Qt::Key_Tab));
    QCOMPARE(window.currentProject().tests[0].step(0)->timeout, 0.125f);
    // Enter in a step's last row goes on in the next step, in the same column.
    QVERIFY(typeOn(fixture.stepView(0), 1, 4, QStringLiteral("30"), Qt::Key_Return));
    QCOMPARE(window.currentProject().tests[0].step(0)->voltageAPhase, 30);
    QTRY_COMPARE(fixture.stepView(1)->currentIndex(), fixture.stepView(1)->model()->index(0, 4));
    QVERIFY(fixture.stepView(1)->hasFocus());
    QCOMPARE(fixture.stepTable()->selectionModel()->selectedRows().value(0).row(), 1);
}

void TestStepTableWindow::editorOpenWhileSwitchingTests()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2), manualTest("B", 3)})).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    StepLines* view = fixture.stepView(0);
    const QModelIndex count = view->model()->index(0, StepsModel::ColumnHarmonicsCount);
    view->setCurrentIndex(count);
    view->edit(count);
    auto* combo = view->findChild<QComboBox*>();
    QVERIFY(combo);
    combo->setCurrentIndex(1);
    QVERIFY(combo->hasFocus());

    // Showing another test commits the open editor: the edit is kept, and the table shows the
    // newly chosen test.
    fixture.testsList()->selectRow(1);
    QCOMPARE(window.currentProject().activeTestIndex, 1);
    QCOMPARE(window.currentProject().tests[0].step(0)->harmonicsCount, 1);
    StepTableProbe* table = fixture.stepTable();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), StepsModel::kColumnCount);
    for (int row = 0; row < 3; ++row) {
        QVERIFY(fixture.stepView(row));
        QCOMPARE(fixture.stepView(row)->model()->rowCount(), 2);
    }
}

void TestStepTableWindow::selectionRules()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 4)})).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    StepTableProbe* table = fixture.stepTable();
    QAction* remove = fixture.action("actionStepRemove");

    StepLines* second = fixture.stepView(1);
    QTest::mouseClick(second->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(second, 0, 2));
    QVERIFY(second->selectionModel()->hasSelection());
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 1);

    table->setCurrentCell(3, 0);
    QVERIFY(!second->selectionModel()->hasSelection());
    QVERIFY(remove->isEnabled());
    QVERIFY(fixture.action("actionStepCopy")->isEnabled());

    StepLines* fourth = fixture.stepView(3);
    fourth->selectionModel()->select(fourth->model()->index(1, 1), QItemSelectionModel::Select);
    table->clearSelection();
    QVERIFY(!remove->isEnabled());
    QVERIFY(!fixture.action("actionStepCopy")->isEnabled());
    QVERIFY(!fourth->selectionModel()->hasSelection());
}

void TestStepTableWindow::hiddenResults()
{
    WindowFixture fixture;
    fixture.writeSetting(QStringLiteral("MaxVisibleBlockStates"), 2);
    Test test = manualTest("A", 1);
    ManualStep* step = test.step(0);
    step->addBlockState({0.0f, false});
    step->addBlockState({0.512f, true});
    step->addBlockState({1.25f, false});
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    MainWindow& window = fixture.open();
    QCOMPARE(Workspace::maxVisibleBlockStates(), 2);

    auto texts = [&fixture] {
        const QAbstractItemModel* model = fixture.stepView(0)->model();
        return QStringList{model->index(0, 15).data().toString(), model->index(0, 16).data().toString()};
    };
    QCOMPARE(texts(), QStringList({"0.000\n0.512\n1.250", "Вкл\nОткл\nВкл"}));
    const int fullHeight = fixture.stepView(0)->rowHeight(0);

    fixture.action("actionHideSomeResults")->trigger();
    QCOMPARE(texts(), QStringList({"0.000\n0.512\n...", "Вкл\nОткл\n..."}));
    fixture.action("actionHideSomeResults")->trigger();
    QCOMPARE(texts(), QStringList({"0.000\n0.512\n1.250", "Вкл\nОткл\nВкл"}));
    QCOMPARE(fixture.stepView(0)->rowHeight(0), fullHeight);
    QVERIFY(!window.isModified());
}

void TestStepTableWindow::rebuildKeepsPlaceAndResultsBesideTheNumber()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 12, 0, 3)})).isEmpty());
    MainWindow& window = fixture.open();
    window.resize(700, 500);
    StepTableProbe* table = fixture.stepTable();
    QTRY_VERIFY(table->verticalScrollBar()->maximum() > 0);
    QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);

    // The results and the assessment follow the step's number, before the signal columns; the
    // end on the contact and its delay follow the expected change they end on.
    const QHeaderView* header = fixture.stepView(0)->horizontalHeader();
    QCOMPARE(header->visualIndex(0), 0);
    QCOMPARE(header->visualIndex(StepsModel::ColumnTimes), 1);
    QCOMPARE(header->visualIndex(StepsModel::ColumnStates), 2);
    QCOMPARE(header->visualIndex(StepsModel::ColumnExpectedChange), 3);
    QCOMPARE(header->visualIndex(StepsModel::ColumnEndOnContact), 4);
    QCOMPARE(header->visualIndex(StepsModel::ColumnTriggerDelay), 5);
    QCOMPARE(header->visualIndex(StepsModel::ColumnExpectedTime), 6);
    QCOMPARE(header->visualIndex(StepsModel::ColumnVerdict), 9);
    QCOMPARE(header->visualIndex(1), 10);

    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    table->horizontalScrollBar()->setValue(40);
    // A step wholly in view, as one the user clicks.
    const int row = StepsModel::stepOf(table->view()->indexAt(QPoint(300, table->viewport()->height() / 2)));
    QVERIFY(row > 0);
    table->view()->scrollTo(table->model()->index(row, 0), QAbstractItemView::PositionAtTop);
    const int vertical = table->verticalScrollBar()->value();
    QVERIFY(table->view()->visualRect(table->model()->index(row, 0)).bottom() < table->viewport()->height());
    table->selectRow(row);
    table->scrollTo(table->model()->index(row, 0));
    table->horizontalScrollBar()->setValue(40);
    QCOMPARE(table->verticalScrollBar()->value(), vertical);
    // A rebuild of the same test: the switch of the results shown.
    fixture.action("actionHideSomeResults")->trigger();
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), row);
    QCOMPARE(table->horizontalScrollBar()->value(), 40);
    QCOMPARE(table->verticalScrollBar()->value(), vertical);
    const QRect shown(fixture.stepView(row)->mapTo(table->viewport(), QPoint(0, 0)), fixture.stepView(row)->size());
    QVERIFY(table->viewport()->rect().intersects(shown));
}

// A project saved after a stopped run, opened again: an edit in the step where the run stopped
// takes the step's records and the mark, in the step table, the list and what is saved.
void TestStepTableWindow::editInTheStepWhereARunStoppedTakesItsMark()
{
    Test stopped = manualTest("Стоп", 2, 0, 2);
    stopped.markInterrupted(1);
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {stopped})).isEmpty());
    MainWindow& window = fixture.open();
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Прерван"));
    QVERIFY(fixture.stepView(1)->model()->index(0, StepsModel::ColumnStates).data().toString().endsWith(
        QStringLiteral("Прерван")));

    StepLines* view = fixture.stepView(1);
    QVERIFY(view->model()->setData(view->model()->index(0, 1), 900, Qt::EditRole));
    const Test& edited = window.currentProject().tests[0];
    QVERIFY(!edited.interrupted);
    QCOMPARE(edited.step(1)->blockStatesCount, 0);
    QVERIFY(edited.stepFinished(0));
    QCOMPARE(fixture.stepView(1)->model()->index(0, StepsModel::ColumnStates).data().toString(), QString());
    QCOMPARE(fixture.stepView(0)->model()->index(0, StepsModel::ColumnStates).data().toString(),
             QStringLiteral("Вкл\nОткл"));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
    QVERIFY(!ProjectDocument::toText(window.currentProject()).contains("interrupted"));

    // Undone, the run's records and its mark are back with the value they were read on.
    fixture.action("actionEditUndo")->trigger();
    QVERIFY(window.currentProject().tests[0].interrupted);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Прерван"));
}

void TestStepTableWindow::stepEndsOnTheContactByMouseAndKeys()
{
    Test test = manualTest("АПВ", 2, 0, 2);
    test.step(0)->expectedChange = ExpectedChange::Trip;
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const ManualStep& first = *window.currentProject().tests[0].step(0);
    QVERIFY(first.blockStatesCount > 0);

    // A click on the check box marks the step; the results of its old ending go, and so do those
    // of the step after it, which would now begin where the contact ended the first.
    StepLines* view = fixture.stepView(0);
    const QModelIndex mark = view->model()->index(0, StepsModel::ColumnEndOnContact);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, checkBoxCentre(view, mark));
    QVERIFY(first.endOnContact);
    QCOMPARE(first.blockStatesCount, 0);
    QVERIFY(window.isModified());
    QCOMPARE(window.currentProject().tests[0].step(1)->blockStatesCount, 0);

    // The delay is typed as any time is, to the millisecond.
    view = fixture.stepView(0);
    const QModelIndex delay = view->model()->index(0, StepsModel::ColumnTriggerDelay);
    view->setFocus();
    view->setCurrentIndex(delay);
    QTest::keyClick(view->view(), '0');
    // The view deletes the editor later once it closes; the guard sees that.
    QPointer<QDoubleSpinBox> editor = view->findChild<QDoubleSpinBox*>();
    QVERIFY(editor);
    QCOMPARE(editor->decimals(), 3);
    QTest::keyClicks(editor, QStringLiteral(".25"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editor || !editor->isVisible());
    QCOMPARE(first.triggerDelay, 0.25);

    // The second step expects nothing: its box is locked.
    StepLines* second = fixture.stepView(1);
    const QModelIndex secondMark = second->model()->index(0, StepsModel::ColumnEndOnContact);
    QTest::mouseClick(second->viewport(), Qt::LeftButton, Qt::NoModifier, checkBoxCentre(second, secondMark));
    QVERIFY(!window.currentProject().tests[0].step(1)->endOnContact);

    // Both edits are undone one by one, the results with them.
    QAction* undo = fixture.action("actionEditUndo");
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(window.currentProject().tests[0].step(0)->triggerDelay, 0.0);
    QVERIFY(window.currentProject().tests[0].step(0)->endOnContact);
    undo->trigger();
    QVERIFY(!window.currentProject().tests[0].step(0)->endOnContact);
    QCOMPARE(window.currentProject().tests[0].step(0)->blockStatesCount, 2);
    QCOMPARE(window.currentProject().tests[0].step(1)->blockStatesCount, 2);
    QCOMPARE(fixture.stepView(0)->model()->index(0, StepsModel::ColumnEndOnContact).data(Qt::CheckStateRole),
             QVariant(Qt::Unchecked));

    // Space marks it from the keyboard, but not while a run plays.
    fixture.run()->enterRunState();
    view = fixture.stepView(0);
    view->setCurrentIndex(view->model()->index(0, StepsModel::ColumnEndOnContact));
    QTest::keyClick(view->view(), Qt::Key_Space);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      checkBoxCentre(view, view->model()->index(0, StepsModel::ColumnEndOnContact)));
    QVERIFY(!window.currentProject().tests[0].step(0)->endOnContact);
    fixture.run()->leaveRunState();
    view = fixture.stepView(0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, StepsModel::ColumnEndOnContact));
    QTest::keyClick(view->view(), Qt::Key_Space);
    QVERIFY(window.currentProject().tests[0].step(0)->endOnContact);
}

// While a run plays, each step's records show beside its number as the run stores them, in the
// test shown and in none other; the steps stay where they are.
void TestStepTableWindow::recordsShowAsTheRunStoresThem()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 3), manualTest("B", 2)})).isEmpty());
    MainWindow& window = fixture.open();
    const QSignalSpy resets(static_cast<QAbstractItemModel*>(fixture.stepTable()->model()),
                            &QAbstractItemModel::modelReset);
    fixture.run()->enterRunState();
    StepRecords first;
    first.testIndex = 0;
    first.stepIndex = 1;
    first.states = {BlockState{0.0f, false, 0}, BlockState{0.25f, true, 12000}};
    fixture.run()->onStepRecorded(first);
    QCOMPARE(fixture.stepView(1)->model()->index(0, StepsModel::ColumnTimes).data().toString(),
             QStringLiteral("0.000\n0.250"));
    QCOMPARE(fixture.stepView(1)->model()->index(0, StepsModel::ColumnStates).data().toString(),
             QStringLiteral("Вкл\nОткл"));
    QCOMPARE(fixture.stepView(0)->model()->index(0, StepsModel::ColumnTimes).data().toString(), QString());
    // Records of another test than the one shown change nothing shown.
    StepRecords other = first;
    other.testIndex = 1;
    other.stepIndex = 0;
    fixture.run()->onStepRecorded(other);
    QCOMPARE(fixture.stepView(0)->model()->index(0, StepsModel::ColumnTimes).data().toString(), QString());
    QCOMPARE(window.currentProject().tests[1].step(0)->blockStatesCount, 2);
    QCOMPARE(resets.count(), 0);
    fixture.run()->leaveRunState();
}

QTEST_MAIN(TestStepTableWindow)
#include "tst_steptablewindow.moc"
