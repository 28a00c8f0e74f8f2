// The step table without a window: the active test through one model in one view, the widths
// its columns keep, the COMTRADE row and its file chooser, shortened results, and what the
// table reports.

#include "tests/ui/scripteddialogs.h"

#include "model/project.h"
#include "storage/workspace.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"
#include "ui/steps/steptable.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

Test manualTest(int steps, int records = 0)
{
    Test test(QByteArray("m"));
    for (int i = 0; i < steps; ++i) {
        ManualStep step;
        step.currentARms = 100;
        for (int k = 0; k < records; ++k)
            step.addBlockState({0.125f * static_cast<float>(k), k % 2 == 0});
        test.addStep(step);
    }
    return test;
}

Test comtradeTest(const QByteArray& fileName, int records)
{
    ComtradeSignal signal;
    signal.fileName = fileName;
    for (int k = 0; k < records; ++k)
        signal.addBlockState({0.5f * static_cast<float>(k), k % 2 == 0});
    Test test(QByteArray("c"));
    test.setComtrade(signal);
    return test;
}

// A step table on a view of its own, shown, showing the project's only test.
struct Fixture {
    explicit Fixture(const Test& test)
    {
        project.tests = {test};
        project.activeTestIndex = 0;
        view.resize(1400, 600);
        view.show();
        steps.reset();
        tester = std::make_unique<QAbstractItemModelTester>(view.model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    QString cell(int step, int line, int column) const
    {
        return StepsView::shownText(steps.model()->lineIndex(step, line, column));
    }
    QModelIndex index(int row, int column) const { return steps.model()->index(row, column); }

    Project project;
    StepsView view;
    StepTable steps{&view, &project};
    QSignalSpy edited{&steps, &StepTable::edited};
    QSignalSpy selections{&steps, &StepTable::selectionChanged};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

std::vector<int> widthsOf(const StepsView& view)
{
    std::vector<int> widths;
    for (int column = 0; column < StepsModel::kColumnCount; ++column)
        widths.push_back(view.columnWidth(column));
    return widths;
}

} // namespace

class TestStepTable : public QObject {
    Q_OBJECT

private slots:
    void oneRowPerStep();
    void storedWidths();
    void draggedWidthIsKept();
    void comtradeRow();
    void comtradeFileChooser();
    void shortenedResults();
    void editsAndRowChanges();
    void selections();
    void stepWhereARunEndedIsMarked();
    void anotherRecordingDropsTheResults();
};

void TestStepTable::oneRowPerStep()
{
    Fixture f(manualTest(3));
    QCOMPARE(f.steps.model()->rowCount(), 3);
    // One header above every step.
    QVERIFY(!f.view.header()->isHidden());
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(f.cell(row, 0, 0), QString::number(row + 1));
        QVERIFY(f.view.isExpanded(f.index(row, 0)));
    }
    QCOMPARE(f.view.editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The first fill without stored widths: 64 pixels but for the columns that fit their
    // contents, and those widths are kept. The contact's states hold how a marked step ended.
    for (int column : {1, 11, 24})
        QCOMPARE(f.view.columnWidth(column), std::max(64, f.view.headingWidth(column)));
    QVERIFY(f.view.columnWidth(16) > f.view.fontMetrics().horizontalAdvance(QStringLiteral("конец по времени")));
    QCOMPARE(f.steps.columnWidths().values(), widthsOf(f.view));
    // Filling is no edit.
    QCOMPARE(f.edited.count(), 0);

    // A width set before the test is shown again is kept.
    const int width = f.view.headingWidth(12) + 30;
    f.view.setColumnWidth(12, width);
    f.steps.reset();
    QCOMPARE(f.steps.columnWidths().at(12), width);
    QCOMPARE(f.view.columnWidth(12), width);
}

void TestStepTable::storedWidths()
{
    Project project;
    project.tests = {manualTest(2)};
    project.activeTestIndex = 0;
    StepsView view;
    StepTable steps(&view, &project);
    std::vector<int> stored(StepsModel::kColumnCount);
    for (int column = 0; column < StepsModel::kColumnCount; ++column)
        stored[static_cast<size_t>(column)] = std::max(40 + column, view.headingWidth(column));
    steps.columnWidths().values() = stored;
    steps.reset();
    QCOMPARE(widthsOf(view), stored);

    // Widths stored before the assessment's columns existed: those fit their contents.
    std::vector<int> older(stored.begin(), stored.begin() + 25);
    older.resize(StepsModel::kColumnCount, 0);
    steps.columnWidths().values() = older;
    steps.reset();
    for (int column = 0; column < 25; ++column)
        QCOMPARE(view.columnWidth(column), stored[static_cast<size_t>(column)]);
    // The widest texts of those columns: the longest expected change, times and tolerances of
    // 100 s, 100 %, a change where none was expected, the check box of the end on the contact
    // (its header is wider) and a delay of 100 s.
    const QStringList widest = {"нет изменения", "100.000", "−100.000", "100.0", "✗ изменение в 100.000 с", "", "100.000"};
    for (int column = 25; column < StepsModel::kColumnCount; ++column) {
        const QAbstractItemView* base = &view;
        QVERIFY(view.columnWidth(column) >= base->sizeHintForColumn(column));
        QVERIFY(view.columnWidth(column) >= view.header()->sectionSizeHint(column));
        QVERIFY(view.columnWidth(column) > view.fontMetrics().horizontalAdvance(widest.at(column - 25)));
    }
}

void TestStepTable::draggedWidthIsKept()
{
    Fixture f(manualTest(3));
    const int width = f.view.headingWidth(3) + 20;
    f.view.header()->resizeSection(3, width);
    QCOMPARE(f.steps.columnWidths().at(3), width);
    f.steps.reset();
    QCOMPARE(f.view.columnWidth(3), width);
    QCOMPARE(f.edited.count(), 0);
}

void TestStepTable::comtradeRow()
{
    Fixture f(comtradeTest("/data/rec.cfg", 2));
    QCOMPARE(f.steps.model()->columnCount(), 4);
    QCOMPARE(f.steps.model()->rowCount(), 1);
    QVERIFY(!f.view.header()->isHidden());
    QStringList headings;
    for (int column = 0; column < 4; ++column)
        headings << f.steps.model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headings, (QStringList{"№", "Файл", "Время (с)", "БК"}));
    QCOMPARE(StepsView::shownText(f.index(0, 0)), QStringLiteral("1"));
    QCOMPARE(f.index(0, 1).data().toString(), QStringLiteral("/data/rec.cfg"));
    QCOMPARE(f.index(0, 2).data().toString(), QStringLiteral("0.000\n0.500"));
    QCOMPARE(f.index(0, 3).data().toString(), QStringLiteral("Откл\nВкл"));
    for (int column : {0, 2, 3})
        QVERIFY(!(f.index(0, column).flags() & Qt::ItemIsEditable));
    QCOMPARE(f.edited.count(), 0);

    // A file set through the model is the recording's file.
    QVERIFY(f.steps.model()->setData(f.index(0, 1), QStringLiteral("/data/other.cfg")));
    QCOMPARE(f.project.tests[0].comtrade()->fileName, QByteArray("/data/other.cfg"));
    QCOMPARE(f.edited.count(), 1);
}

void TestStepTable::comtradeFileChooser()
{
    ScriptedDialogs dialogs;
    Fixture f(comtradeTest(QByteArray(), 0));
    const QModelIndex fileCell = f.index(0, 1);

    // Other cells open nothing; a cancelled dialog changes nothing.
    emit f.view.doubleClicked(f.index(0, 2));
    QVERIFY(dialogs.shown.isEmpty());
    emit f.view.doubleClicked(fileCell);
    QCOMPARE(dialogs.kinds(), QStringList{"open"});
    QCOMPARE(dialogs.shown.first().title, QStringLiteral("Открыть файл данных"));
    // Both forms of a recording: the configuration with its data file, and the single file.
    QCOMPARE(dialogs.shown.first().text, QStringLiteral("COMTRADE (*.cfg *.cff)"));
    QCOMPARE(f.edited.count(), 0);

    dialogs.fileNames.enqueue(QStringLiteral("/data/chosen.cfg"));
    emit f.view.doubleClicked(fileCell);
    QCOMPARE(f.project.tests[0].comtrade()->fileName, QByteArray("/data/chosen.cfg"));
    QCOMPARE(f.edited.count(), 1);
}

void TestStepTable::shortenedResults()
{
    Workspace::setMaxVisibleBlockStates(2);
    Fixture f(manualTest(2, 4));
    QCOMPARE(f.cell(0, 0, 15).count(QLatin1Char('\n')), 3);
    f.steps.setResultsShortened(true);
    QCOMPARE(f.cell(1, 0, 15), QStringLiteral("0.000\n0.125\n..."));
    f.steps.setResultsShortened(false);
    QCOMPARE(f.cell(1, 0, 15), QStringLiteral("0.000\n0.125\n0.250\n0.375"));
    QCOMPARE(f.edited.count(), 0);

    Fixture recording(comtradeTest("rec.cfg", 4));
    recording.steps.setResultsShortened(true);
    QCOMPARE(recording.index(0, 3).data().toString(), QStringLiteral("Откл\nВкл\n..."));
    QCOMPARE(recording.edited.count(), 0);
    Workspace::setMaxVisibleBlockStates(Workspace::kDefaultMaxVisibleBlockStates);
}

void TestStepTable::editsAndRowChanges()
{
    Fixture f(manualTest(2));
    StepsModel* model = f.steps.model();
    QVERIFY(model->setData(model->index(1, 4), 10.5, Qt::EditRole));
    QCOMPARE(f.project.tests[0].step(1)->voltageARms, 10500);
    QCOMPARE(f.edited.count(), 1);

    // A harmonics count adds the step's lines in place; the selected step stays selected.
    f.steps.selectRow(1);
    QVERIFY(model->setData(model->index(1, 13), 2, Qt::EditRole));
    QCOMPARE(f.project.tests[0].step(1)->harmonicsCount, 2);
    QCOMPARE(model->rowCount(model->index(1, 0)), 3);
    QVERIFY(f.view.isExpanded(model->index(1, 0)));
    QCOMPARE(f.steps.selectedRows(), std::vector<int>{1});
}

void TestStepTable::selections()
{
    Fixture f(manualTest(4));
    f.steps.selectRow(2);
    QCOMPARE(f.selections.last().at(0).toBool(), true);
    QCOMPARE(f.steps.selectedRows(), std::vector<int>{2});

    // A step's lines belong to it: a cell of its phases selects the step.
    f.view.selectionModel()->select(f.steps.model()->lineIndex(3, 1, 2),
                                    QItemSelectionModel::ClearAndSelect);
    QCOMPARE(f.steps.selectedRows(), std::vector<int>{3});

    // Without a selection no step is selected.
    f.view.clearSelection();
    QCOMPARE(f.selections.last().at(0).toBool(), false);
    QVERIFY(f.steps.selectedRows().empty());
}

void TestStepTable::stepWhereARunEndedIsMarked()
{
    Test stopped = manualTest(3, 2);
    stopped.markInterrupted(1);
    Fixture f(stopped);
    QCOMPARE(f.cell(0, 0, 16), QStringLiteral("Откл\nВкл"));
    QCOMPARE(f.cell(1, 0, 15), QStringLiteral("0.000\n0.125\n—"));
    QCOMPARE(f.cell(1, 0, 16), QStringLiteral("Откл\nВкл\nПрерван"));
    QCOMPARE(f.cell(2, 0, 16), QStringLiteral("Откл\nВкл"));

    Test failed = comtradeTest("rec.cfg", 2);
    failed.markInterrupted(0);
    Fixture recording(failed);
    QCOMPARE(recording.index(0, 2).data().toString(), QStringLiteral("0.000\n0.500\n—"));
    QCOMPARE(recording.index(0, 3).data().toString(), QStringLiteral("Откл\nВкл\nПрерван"));
    QCOMPARE(recording.edited.count(), 0);
}

void TestStepTable::anotherRecordingDropsTheResults()
{
    Fixture f(comtradeTest("/data/rec.cfg", 2));
    QCOMPARE(f.index(0, 3).data().toString(), QStringLiteral("Откл\nВкл"));
    QVERIFY(f.steps.model()->setData(f.index(0, 1), QStringLiteral("/data/other.cfg")));
    QCOMPARE(f.project.tests[0].comtrade()->blockStatesCount, 0);
    QCOMPARE(f.index(0, 2).data().toString(), QString());
    QCOMPARE(f.index(0, 3).data().toString(), QString());
    QCOMPARE(f.index(0, 1).data().toString(), QStringLiteral("/data/other.cfg"));
    // The other file is the one edit.
    QCOMPARE(f.edited.count(), 1);
}

QTEST_MAIN(TestStepTable)
#include "tst_steptable.moc"
