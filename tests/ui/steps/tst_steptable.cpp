// The step table without a window: the views of a manual test and their shared widths, the
// COMTRADE row and its file chooser, shortened results, and what the table reports.

#include "tests/ui/scripteddialogs.h"

#include "model/project.h"
#include "storage/workspace.h"
#include "ui/steps/manualmodel.h"
#include "ui/steps/steptable.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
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

// A step table on a table of its own, shown, showing the project's only test.
struct Fixture {
    explicit Fixture(const Test& test)
    {
        project.tests = {test};
        project.activeTestIndex = 0;
        table.resize(1400, 600);
        table.show();
        tester = std::make_unique<QAbstractItemModelTester>(table.model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        steps.fill();
    }

    QTableView* view(int row) const { return qobject_cast<QTableView*>(table.cellWidget(row, 0)); }
    QString cell(int step, int row, int column) const
    {
        return view(step)->model()->index(row, column).data().toString();
    }

    Project project;
    QTableWidget table;
    StepTable steps{&table, &project};
    QSignalSpy edited{&steps, &StepTable::edited};
    QSignalSpy rowsChanged{&steps, &StepTable::stepRowsChanged};
    QSignalSpy selections{&steps, &StepTable::selectionChanged};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

std::vector<int> widthsOf(const QTableView* view)
{
    std::vector<int> widths;
    for (int column = 0; column < ManualModel::kColumnCount; ++column)
        widths.push_back(view->columnWidth(column));
    return widths;
}

} // namespace

class TestStepTable : public QObject {
    Q_OBJECT

private slots:
    void oneViewPerStep();
    void storedWidthsForEveryView();
    void draggedWidthReachesEveryStep();
    void comtradeRow();
    void comtradeFileChooser();
    void shortenedResults();
    void editsAndRowChanges();
    void selections();
    void stepWhereARunEndedIsMarked();
    void anotherRecordingDropsTheResults();
};

void TestStepTable::oneViewPerStep()
{
    Fixture f(manualTest(3));
    QCOMPARE(f.table.rowCount(), 3);
    QCOMPARE(f.table.columnCount(), 1);
    // The headings are the table's, above every step, not the first step's own.
    const auto* headings = f.table.findChild<QHeaderView*>(QStringLiteral("stepHeader"));
    QVERIFY(headings);
    QVERIFY(!headings->isHidden());
    QVERIFY(!f.table.horizontalHeader()->isHidden());
    QCOMPARE(f.table.horizontalHeader()->height(), headings->sizeHint().height());
    for (int row = 0; row < 3; ++row) {
        QTableView* view = f.view(row);
        QVERIFY(view);
        QVERIFY(view->horizontalHeader()->isHidden());
        QCOMPARE(f.cell(row, 0, 0), QString::number(row + 1));
        QCOMPARE(view->editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    }
    // The first fill without stored widths: 64 pixels but for the columns that fit their
    // contents, and the widths of the last view are kept. The contact's states hold how a marked
    // step ended.
    for (int column : {1, 11, 24})
        QCOMPARE(f.view(1)->columnWidth(column), 64);
    QVERIFY(f.view(1)->columnWidth(16) > f.view(1)->fontMetrics().horizontalAdvance(QStringLiteral("конец по времени")));
    QCOMPARE(f.steps.columnWidths().values(), widthsOf(f.view(2)));
    // Filling is no edit.
    QCOMPARE(f.edited.count(), 0);

    // Clearing keeps the widths of the first view, and the next fill gives them to every view.
    f.view(0)->setColumnWidth(12, 150);
    f.steps.clear();
    QCOMPARE(f.table.rowCount(), 0);
    QCOMPARE(f.table.columnCount(), 0);
    QVERIFY(headings->isHidden());
    QVERIFY(f.table.horizontalHeader()->isHidden());
    QCOMPARE(f.steps.columnWidths().at(12), 150);
    f.steps.fill();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(f.view(row)->columnWidth(12), 150);
}

void TestStepTable::storedWidthsForEveryView()
{
    Project project;
    project.tests = {manualTest(2)};
    project.activeTestIndex = 0;
    QTableWidget table;
    StepTable steps(&table, &project);
    std::vector<int> stored(ManualModel::kColumnCount);
    for (int column = 0; column < ManualModel::kColumnCount; ++column)
        stored[static_cast<size_t>(column)] = 40 + column;
    steps.columnWidths().values() = stored;
    steps.fill();
    for (int row = 0; row < 2; ++row)
        QCOMPARE(widthsOf(qobject_cast<QTableView*>(table.cellWidget(row, 0))), stored);

    // Widths stored before the assessment's columns existed: those fit their contents.
    steps.clear();
    std::vector<int> older(stored.begin(), stored.begin() + 25);
    older.resize(ManualModel::kColumnCount, 0);
    steps.columnWidths().values() = older;
    steps.fill();
    auto* view = qobject_cast<QTableView*>(table.cellWidget(0, 0));
    for (int column = 0; column < 25; ++column)
        QCOMPARE(view->columnWidth(column), 40 + column);
    // The widest texts of those columns: the longest expected change, times and tolerances of
    // 100 s, 100 %, a change where none was expected, the check box of the end on the contact
    // (its header is wider) and a delay of 100 s.
    const QStringList widest = {"нет изменения", "100.000", "−100.000", "100.0", "✗ изменение в 100.000 с", "", "100.000"};
    for (int column = 25; column < ManualModel::kColumnCount; ++column) {
        const QAbstractItemView* base = view;
        QVERIFY(view->columnWidth(column) >= base->sizeHintForColumn(column));
        QVERIFY(view->columnWidth(column) >= view->horizontalHeader()->sectionSizeHint(column));
        QVERIFY(view->columnWidth(column) > view->fontMetrics().horizontalAdvance(widest.at(column - 25)));
    }
}

void TestStepTable::draggedWidthReachesEveryStep()
{
    Fixture f(manualTest(3));
    f.table.findChild<QHeaderView*>(QStringLiteral("stepHeader"))->resizeSection(3, 90);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(f.view(row)->columnWidth(3), 90);
    QCOMPARE(f.steps.columnWidths().at(3), 90);
    QCOMPARE(f.edited.count(), 0);
}

void TestStepTable::comtradeRow()
{
    Fixture f(comtradeTest("/data/rec.cfg", 2));
    QCOMPARE(f.table.columnCount(), 4);
    QCOMPARE(f.table.rowCount(), 1);
    QVERIFY(!f.table.horizontalHeader()->isHidden());
    QStringList headings;
    for (int column = 0; column < 4; ++column)
        headings << f.table.horizontalHeaderItem(column)->text();
    QCOMPARE(headings, (QStringList{"№", "Файл", "Время (с)", "БК"}));
    QCOMPARE(f.table.item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(f.steps.comtradeFileText(), QStringLiteral("/data/rec.cfg"));
    QCOMPARE(f.table.item(0, 2)->text(), QStringLiteral("0.000\n0.500"));
    QCOMPARE(f.table.item(0, 3)->text(), QStringLiteral("Откл\nВкл"));
    for (int column : {0, 2, 3})
        QVERIFY(!(f.table.item(0, column)->flags() & Qt::ItemIsEditable));
    QCOMPARE(f.edited.count(), 0);

    // A file written into the cell is the recording's file.
    f.table.item(0, 1)->setText(QStringLiteral("/data/other.cfg"));
    QCOMPARE(f.project.tests[0].comtrade()->fileName, QByteArray("/data/other.cfg"));
    QCOMPARE(f.edited.count(), 1);
}

void TestStepTable::comtradeFileChooser()
{
    ScriptedDialogs dialogs;
    Fixture f(comtradeTest(QByteArray(), 0));
    const QModelIndex fileCell = f.table.model()->index(0, 1);

    // Other cells open nothing; a cancelled dialog changes nothing.
    emit f.table.doubleClicked(f.table.model()->index(0, 2));
    QVERIFY(dialogs.shown.isEmpty());
    emit f.table.doubleClicked(fileCell);
    QCOMPARE(dialogs.kinds(), QStringList{"open"});
    QCOMPARE(dialogs.shown.first().title, QStringLiteral("Открыть файл данных"));
    // Both forms of a recording: the configuration with its data file, and the single file.
    QCOMPARE(dialogs.shown.first().text, QStringLiteral("COMTRADE (*.cfg *.cff)"));
    QCOMPARE(f.edited.count(), 0);

    dialogs.fileNames.enqueue(QStringLiteral("/data/chosen.cfg"));
    emit f.table.doubleClicked(fileCell);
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
    QCOMPARE(recording.table.item(0, 3)->text(), QStringLiteral("Откл\nВкл\n..."));
    QCOMPARE(recording.edited.count(), 0);
    Workspace::setMaxVisibleBlockStates(Workspace::kDefaultMaxVisibleBlockStates);
}

void TestStepTable::editsAndRowChanges()
{
    Fixture f(manualTest(2));
    QAbstractItemModel* model = f.view(1)->model();
    QVERIFY(model->setData(model->index(0, 4), 10.5, Qt::EditRole));
    QCOMPARE(f.project.tests[0].step(1)->voltageARms, 10500);
    QCOMPARE(f.edited.count(), 1);
    QCOMPARE(f.rowsChanged.count(), 0);

    // Whoever shows the active test rebuilds the table; the selected row is selected again.
    connect(&f.steps, &StepTable::stepRowsChanged, this, [&f] {
        f.steps.clear();
        f.steps.fill();
    });
    f.table.selectRow(1);
    QVERIFY(model->setData(model->index(0, 13), 2, Qt::EditRole));
    QCOMPARE(f.rowsChanged.count(), 1);
    QCOMPARE(f.project.tests[0].step(1)->harmonicsCount, 2);
    QCOMPARE(f.view(1)->model()->rowCount(), 4);
    QCOMPARE(f.table.selectionModel()->selectedRows().first().row(), 1);
    QCOMPARE(f.steps.selectedRows(), std::vector<int>{1});
    // The replaced model goes when control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestStepTable::selections()
{
    Fixture f(manualTest(4));
    f.table.selectRow(2);
    QCOMPARE(f.selections.last().at(0).toBool(), true);
    QCOMPARE(f.steps.selectedRows(), std::vector<int>{2});

    // At most the current step shows a selected cell.
    f.view(1)->selectionModel()->select(f.view(1)->model()->index(0, 3), QItemSelectionModel::Select);
    f.view(3)->selectionModel()->select(f.view(3)->model()->index(1, 2), QItemSelectionModel::Select);
    f.table.setCurrentCell(3, 0);
    QVERIFY(!f.view(1)->selectionModel()->hasSelection());
    QVERIFY(f.view(3)->selectionModel()->hasSelection());

    // Without a selection in the table no step shows one.
    f.table.clearSelection();
    QCOMPARE(f.selections.last().at(0).toBool(), false);
    QVERIFY(!f.view(3)->selectionModel()->hasSelection());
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
    QCOMPARE(recording.table.item(0, 2)->text(), QStringLiteral("0.000\n0.500\n—"));
    QCOMPARE(recording.table.item(0, 3)->text(), QStringLiteral("Откл\nВкл\nПрерван"));
    QCOMPARE(recording.edited.count(), 0);
}

void TestStepTable::anotherRecordingDropsTheResults()
{
    Fixture f(comtradeTest("/data/rec.cfg", 2));
    QCOMPARE(f.table.item(0, 3)->text(), QStringLiteral("Откл\nВкл"));
    f.table.item(0, 1)->setText(QStringLiteral("/data/other.cfg"));
    QCOMPARE(f.project.tests[0].comtrade()->blockStatesCount, 0);
    QCOMPARE(f.table.item(0, 2)->text(), QString());
    QCOMPARE(f.table.item(0, 3)->text(), QString());
    QCOMPARE(f.table.item(0, 1)->text(), QStringLiteral("/data/other.cfg"));
    // The other file is the one edit; the result cells shown again are none.
    QCOMPARE(f.edited.count(), 1);
}

QTEST_MAIN(TestStepTable)
#include "tst_steptable.moc"
