// The steps in one view: the number, the results and the assessment stay in view while the
// signal columns scroll sideways, headings are never cut, and a step's lines are always shown.

#include "model/project.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepitemdelegate.h"
#include "ui/steps/stepsview.h"

#include <QAbstractItemModelTester>
#include <QAbstractSpinBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>

namespace {

Project projectOf(int steps, int harmonics)
{
    Test test("Тест");
    for (int i = 0; i < steps; ++i) {
        ManualStep step;
        step.currentARms = 100 + i;
        for (int k = 0; k < harmonics; ++k) {
            Harmonic h;
            h.h = k + 2;
            step.addHarmonic(h);
        }
        step.addBlockState({0.125f, true});
        test.addStep(step);
    }
    Project project("Проект");
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    return project;
}

// A view as wide as a small screen over a test of many steps.
struct Fixture {
    explicit Fixture(int steps = 30, int harmonics = 1)
        : project(projectOf(steps, harmonics)), model(&project),
          tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        view.setModel(&model);
        view.resize(1000, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // Where a cell lies in the window, whichever view draws it.
    QRect onScreen(const QTreeView* in, const QModelIndex& index) const
    {
        const QRect rect = in->visualRect(index);
        return QRect(in->viewport()->mapTo(&view, rect.topLeft()), rect.size());
    }

    Project project;
    StepsModel model;
    QAbstractItemModelTester tester;
    StepsView view;
};

// Types `text` on a cell as a user does, the first key on the cell, the rest into the editor it
// opens, and ends with `end`.
bool typeOn(StepsView& view, const QModelIndex& cell, const QString& text, Qt::Key end)
{
    view.setFocus();
    view.setCurrentIndex(cell);
    QTest::keyClick(&view, text.at(0).toLatin1());
    QAbstractSpinBox* editor = nullptr;
    for (QAbstractSpinBox* open : view.findChildren<QAbstractSpinBox*>())
        editor = open->isVisible() ? open : editor;
    if (!editor)
        return false;
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, end);
    return QTest::qWaitFor([editor] { return !editor->isVisible(); });
}

bool isFrozen(int column)
{
    const std::vector<int>& frozen = StepsView::frozenColumns();
    return std::find(frozen.begin(), frozen.end(), column) != frozen.end();
}

} // namespace

class TestStepsView : public QObject {
    Q_OBJECT

private slots:
    void frozenColumnsStayWhileSignalsScroll();
    void headingsAreNeverCut();
    void linesAreAlwaysShown();
    void oneSelectionAndOneScroll();
    void numberFollowsTheRow();
    void typedAsInASpreadsheet();
    void stepsSelectedWithTheirLines();
    void recordingRow();
};

void TestStepsView::frozenColumnsStayWhileSignalsScroll()
{
    Fixture f;
    QTreeView* frozen = f.view.frozenView();
    QVERIFY(frozen->isVisible());
    // The number and the results come first, the signal columns after them.
    QCOMPARE(f.view.header()->logicalIndex(0), int(StepsModel::ColumnNumber));
    QCOMPARE(f.view.header()->logicalIndex(1), int(StepsModel::ColumnTimes));
    QCOMPARE(f.view.header()->logicalIndex(2), int(StepsModel::ColumnStates));
    for (int column = 0; column < f.model.columnCount(); ++column) {
        QCOMPARE(frozen->isColumnHidden(column), !isFrozen(column));
        if (isFrozen(column))
            QCOMPARE(frozen->columnWidth(column), f.view.columnWidth(column));
    }

    const QModelIndex times = f.model.index(0, StepsModel::ColumnTimes);
    const QModelIndex currentA = f.model.index(0, 1);
    const QRect timesBefore = f.onScreen(frozen, times);
    // Each line lies level with itself in both views.
    QCOMPARE(timesBefore.top(), f.onScreen(&f.view, currentA).top());
    QCOMPARE(f.onScreen(frozen, f.model.lineIndex(3, 2, StepsModel::ColumnTimes)).top(),
             f.onScreen(&f.view, f.model.lineIndex(3, 2, 1)).top());
    const QRect currentBefore = f.onScreen(&f.view, currentA);
    QVERIFY(f.view.horizontalScrollBar()->maximum() > 0);
    f.view.horizontalScrollBar()->setValue(f.view.horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // The signal columns moved left, the results stayed where they were, over them.
    QVERIFY(f.onScreen(&f.view, currentA).left() < currentBefore.left());
    QCOMPARE(f.onScreen(frozen, times), timesBefore);
    QCOMPARE(frozen->geometry().left(), f.view.frameWidth());
    int width = 0;
    for (int column : StepsView::frozenColumns())
        width += f.view.columnWidth(column);
    QCOMPARE(frozen->width(), width);

    // A column dragged wider widens the frozen view over it.
    f.view.header()->resizeSection(StepsModel::ColumnStates, f.view.columnWidth(StepsModel::ColumnStates) + 40);
    QCOMPARE(frozen->columnWidth(StepsModel::ColumnStates), f.view.columnWidth(StepsModel::ColumnStates));
    QCOMPARE(frozen->width(), width + 40);
}

void TestStepsView::headingsAreNeverCut()
{
    Fixture f;
    const QFontMetrics metrics = f.view.header()->fontMetrics();
    for (int column = 0; column < f.model.columnCount(); ++column) {
        for (const QString& line : f.model.headerData(column, Qt::Horizontal).toString().split(QLatin1Char('\n')))
            QVERIFY2(f.view.columnWidth(column) > metrics.horizontalAdvance(line), qPrintable(line));
    }
    // Dragged narrower than its heading, a column stops at the heading: "U0+/PU0+" reads whole.
    f.view.header()->resizeSection(19, 5);
    QVERIFY(f.view.columnWidth(19) > metrics.horizontalAdvance(QStringLiteral("U0+/PU0+")));
    QCOMPARE(f.view.columnWidth(19), f.view.headingWidth(19));
    QVERIFY(f.view.header()->height() >= 2 * metrics.height());
}

void TestStepsView::linesAreAlwaysShown()
{
    Fixture f(5, 2);
    for (int row = 0; row < 5; ++row) {
        QVERIFY(f.view.isExpanded(f.model.index(row, 0)));
        QVERIFY(f.view.frozenView()->isExpanded(f.model.index(row, 0)));
    }
    QVERIFY(f.model.insertRows(2, 1));
    QVERIFY(f.model.setData(f.model.index(2, StepsModel::ColumnHarmonicsCount), 1));
    QVERIFY(f.view.isExpanded(f.model.index(2, 0)));
    QVERIFY(f.view.frozenView()->isExpanded(f.model.index(2, 0)));
    QVERIFY(f.model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 6));
    for (int row = 0; row < 6; ++row)
        QVERIFY(f.view.isExpanded(f.model.index(row, 0)));
    f.model.reset();
    QVERIFY(f.view.isExpanded(f.model.index(5, 0)));
    QVERIFY(f.view.frozenView()->isExpanded(f.model.index(5, 0)));
    // A harmonic's line lies under its step's row, in both views alike.
    const QModelIndex harmonic = f.model.lineIndex(1, 2, StepsModel::ColumnFrequency);
    QVERIFY(f.view.visualRect(harmonic).top() > f.view.visualRect(f.model.index(1, 1)).top());
    QCOMPARE(f.view.frozenView()->visualRect(f.model.lineIndex(1, 2, StepsModel::ColumnTimes)).top(),
             f.view.visualRect(harmonic).top());
}

void TestStepsView::oneSelectionAndOneScroll()
{
    Fixture f(60, 1);
    QCOMPARE(f.view.frozenView()->selectionModel(), f.view.selectionModel());
    f.view.selectionModel()->select(f.model.index(40, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f.view.scrollTo(f.model.index(40, StepsModel::ColumnTimes));
    QCoreApplication::processEvents();
    QVERIFY(f.view.verticalScrollBar()->value() > 0);
    QCOMPARE(f.view.frozenView()->verticalScrollBar()->value(), f.view.verticalScrollBar()->value());
    // Bringing a frozen column into view moves nothing sideways.
    f.view.horizontalScrollBar()->setValue(f.view.horizontalScrollBar()->maximum());
    f.view.scrollTo(f.model.index(10, StepsModel::ColumnNumber));
    QCOMPARE(f.view.horizontalScrollBar()->value(), f.view.horizontalScrollBar()->maximum());
    QVERIFY(f.view.frozenView()->selectionModel()->isRowSelected(40, QModelIndex()));
}

void TestStepsView::numberFollowsTheRow()
{
    Fixture f(3, 0);
    QCOMPARE(StepsView::shownText(f.model.index(2, StepsModel::ColumnNumber)), QStringLiteral("3"));
    QVERIFY(f.model.moveRows(QModelIndex(), 2, 1, QModelIndex(), 0));
    QCOMPARE(StepsView::shownText(f.model.index(0, StepsModel::ColumnNumber)), QStringLiteral("1"));
    QCOMPARE(StepsView::shownText(f.model.index(0, 1)), QStringLiteral("102"));
    QVERIFY(StepsView::shownText(f.model.lineIndex(0, 1, StepsModel::ColumnNumber)).isEmpty());
}

// Typing starts an edit with what was typed; Enter stores and moves down, into the next step from
// a step's last line; Tab stores and moves right, in the order the columns show.
void TestStepsView::typedAsInASpreadsheet()
{
    Fixture f(3, 1);
    StepItemDelegate delegate;
    f.view.setCellDelegate(&delegate);
    Test& test = f.project.tests[0];

    // Kilovolts with a comma, stored to the 10 V.
    QVERIFY(typeOn(f.view, f.model.index(0, 4), QStringLiteral("5,77"), Qt::Key_Return));
    QCOMPARE(test.step(0)->voltageARms, 5770);
    QCOMPARE(f.view.currentIndex(), f.model.lineIndex(0, 1, 4));
    // The phase of Ua, then its harmonic, then Enter from the step's last line: the next step.
    QVERIFY(typeOn(f.view, f.view.currentIndex(), QStringLiteral("30"), Qt::Key_Return));
    QCOMPARE(test.step(0)->voltageAPhase, qint16(30));
    QCOMPARE(f.view.currentIndex(), f.model.lineIndex(0, 2, 4));
    QVERIFY(typeOn(f.view, f.view.currentIndex(), QStringLiteral("1"), Qt::Key_Return));
    QCOMPARE(test.step(0)->harmonics[0].voltageARms, 1000);
    QCOMPARE(f.view.currentIndex(), f.model.index(1, 4));

    // Tab from Ia goes to Ib, the next column shown.
    QVERIFY(typeOn(f.view, f.model.index(2, 1), QStringLiteral("250"), Qt::Key_Tab));
    QCOMPARE(test.step(2)->currentARms, 250);
    QCOMPARE(f.view.currentIndex(), f.model.index(2, 2));
    // Only moved there: no editor opened on the next cell.
    for (const QAbstractSpinBox* open : f.view.findChildren<QAbstractSpinBox*>())
        QVERIFY(!open->isVisible());

    // A text the entry refuses stores nothing and keeps its editor open.
    f.view.setCurrentIndex(f.model.index(1, 1));
    QTest::keyClick(&f.view, '9');
    QAbstractSpinBox* editor = nullptr;
    for (QAbstractSpinBox* open : f.view.findChildren<QAbstractSpinBox*>())
        editor = open->isVisible() ? open : editor;
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("99999"));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(editor->isVisible());
    QCOMPARE(test.step(1)->currentARms, 101);
}

// A run's step, or the steps an undo brings back, are selected with all their lines and brought
// into view; the columns stay where the user scrolled them.
void TestStepsView::stepsSelectedWithTheirLines()
{
    Fixture f(60, 2);
    f.view.horizontalScrollBar()->setValue(120);
    QVERIFY(f.view.selectSteps({40, 42}));
    QCOMPARE(f.view.selectedSteps(), (std::vector<int>{40, 42}));
    QItemSelectionModel* selection = f.view.selectionModel();
    for (int line = 0; line < 4; ++line) {
        QVERIFY(selection->isSelected(f.model.lineIndex(40, line, 1)));
        QVERIFY(!selection->isSelected(f.model.lineIndex(41, line, 1)));
    }
    QCoreApplication::processEvents();
    const QRect shown = f.view.visualRect(f.model.index(40, 1));
    QVERIFY(shown.top() >= 0 && shown.bottom() < f.view.viewport()->height());
    QCOMPARE(f.view.horizontalScrollBar()->value(), 120);

    // Another step alone: the earlier ones are no longer selected, whatever keys are held.
    QTest::keyPress(&f.view, Qt::Key_Control);
    QVERIFY(f.view.selectSteps({3}));
    QTest::keyRelease(&f.view, Qt::Key_Control);
    QCOMPARE(f.view.selectedSteps(), std::vector<int>{3});
    QVERIFY(!f.view.selectSteps({60, -1}));
    QCOMPARE(f.view.selectedSteps(), std::vector<int>{3});
}

// A recording's row shows its own four columns, with nothing frozen over them.
void TestStepsView::recordingRow()
{
    Project project("Проект");
    Test test("Запись");
    QVERIFY(test.makeComtrade());
    test.comtrade()->fileName = "a.cfg";
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    StepsModel model(&project);
    StepsView view;
    view.setModel(&model);
    view.resize(800, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.frozenView()->isVisible());
    QCOMPARE(view.header()->count(), 4);
    QCOMPARE(view.header()->logicalIndex(1), int(StepsModel::RecordingFile));
    QCOMPARE(StepsView::shownText(model.index(0, StepsModel::RecordingFile)), QStringLiteral("a.cfg"));
    QVERIFY(view.columnWidth(StepsModel::RecordingFile) >= view.headingWidth(StepsModel::RecordingFile));
    QVERIFY(view.selectSteps({0}));
    QCOMPARE(view.selectedSteps(), std::vector<int>{0});
}

QTEST_MAIN(TestStepsView)
#include "tst_stepsview.moc"
