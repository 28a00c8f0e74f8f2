#include "ui/project/edithistory.h"
#include "ui/steps/stepsmodel.h"
#include "model/stepsignals.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <memory>

namespace {

// A step told apart from the others by its current A; with `harmonics` harmonics and one record.
ManualStep stepOf(int currentA, int harmonics = 0)
{
    ManualStep step;
    step.currentARms = currentA;
    step.frequency = 50.0f;
    for (int k = 0; k < harmonics; ++k) {
        Harmonic h;
        h.h = k + 2;
        h.currentARms = currentA / 10;
        step.addHarmonic(h);
    }
    step.addBlockState({0.125f, true});
    return step;
}

Project projectOf(const std::vector<ManualStep>& steps)
{
    Test test("Тест");
    for (const ManualStep& step : steps)
        test.addStep(step);
    Project project("Проект");
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    return project;
}

// The current A of every step, in the model's rows, as it shows them.
QList<int> shownCurrents(const StepsModel& model)
{
    QList<int> currents;
    for (int row = 0; row < model.rowCount(); ++row)
        currents << model.index(row, 1).data().toInt();
    return currents;
}

QList<int> shownNumbers(const StepsModel& model)
{
    QList<int> numbers;
    for (int row = 0; row < model.rowCount(); ++row)
        numbers << model.headerData(row, Qt::Vertical).toInt();
    return numbers;
}

// A model over a project of its own, watched by the toolkit's tester.
struct Fixture {
    explicit Fixture(const std::vector<ManualStep>& steps)
        : project(projectOf(steps)), model(&project),
          tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }
    Test& test() { return project.tests[0]; }

    Project project;
    StepsModel model;
    QAbstractItemModelTester tester;
};

} // namespace

class TestStepsModel : public QObject {
    Q_OBJECT

private slots:
    void linesAsTheStepShowsThem();
    void valueEditReportsItsCells();
    void harmonicsCountAddsAndRemovesLines();
    void insertRemoveAndCopySteps();
    void moveSteps_data();
    void moveSteps();
    void moveKeepsLinesWithTheirStep();
    void refusedStructuralEdits();
    void resultsArriving();
    void undoAndRedo();
    void recordingRow();
    void headingsReadWhole();
    void newStepsStartFromTheNominalValues();
    void faultAsOneEdit();
};

// Every cell of every line reads as the rules of the step's cells give it: line 0 the step's row, the
// phases and harmonics its children, under the step's first column only.
void TestStepsModel::linesAsTheStepShowsThem()
{
    Fixture f({stepOf(100), stepOf(200, 2)});
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.model.columnCount(), 32);
    const QModelIndex second = f.model.index(1, 0);
    QCOMPARE(f.model.rowCount(second), 3); // phases, two harmonics
    QCOMPARE(f.model.rowCount(f.model.index(1, 1)), 0);
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 1);

    ManualStep copy = *f.test().step(1);
    const StepCells single(1, &copy, -1, f.test().stepFinished(1));
    for (int line = 0; line < single.lineCount(); ++line) {
        for (int column = 0; column < StepsModel::kColumnCount; ++column) {
            const QModelIndex cell = f.model.lineIndex(1, line, column);
            QCOMPARE(StepsModel::stepOf(cell), 1);
            QCOMPARE(StepsModel::lineOf(cell), line);
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::CheckStateRole), int(Qt::BackgroundRole)}) {
                if (column != StepsModel::ColumnNumber || role != Qt::DisplayRole)
                    QCOMPARE(cell.data(role), single.data(line, column, role));
            }
            const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            QCOMPARE(f.model.flags(cell) & ~Qt::ItemNeverHasChildren, single.flags(line, column, base));
            QCOMPARE(f.model.editorRange(cell).kind, single.editorRange(line, column).kind);
        }
    }
    // By hand: the second step is number 2, its harmonic of order 3 lies at 150 Hz with 20 A.
    QCOMPARE(f.model.headerData(1, Qt::Vertical).toInt(), 2);
    QVERIFY(!f.model.index(1, StepsModel::ColumnNumber).data().isValid());
    QCOMPARE(f.model.lineIndex(1, 3, StepsModel::ColumnFrequency).data().toString(), QStringLiteral("3 - 150"));
    QCOMPARE(f.model.lineIndex(1, 3, 1).data().toInt(), 20);
    QCOMPARE(f.model.lineIndex(1, 1, 2).data().toInt(), 0);
}

void TestStepsModel::valueEditReportsItsCells()
{
    Fixture f({stepOf(100), stepOf(200)});
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy edited(&f.model, &StepsModel::edited);

    // The phase of Ib in the second step's phases line: the components of the currents follow.
    QVERIFY(f.model.setData(f.model.lineIndex(1, 1, 2), -120));
    QCOMPARE(f.test().step(1)->currentBPhase, qint16(-120));
    QCOMPARE(edited.count(), 1);
    QVERIFY(!changed.isEmpty());
    for (const QList<QVariant>& args : changed)
        QCOMPARE(StepsModel::stepOf(args.at(0).toModelIndex()), 1);
    // What the step plays changed: its results went with the old signal, the other step's stay.
    QCOMPARE(f.test().step(1)->blockStatesCount, 0);
    QCOMPARE(f.test().step(0)->blockStatesCount, 1);

    // A derived cell and a role that stores nothing are refused.
    edited.clear();
    QVERIFY(!f.model.setData(f.model.index(0, StepsModel::ColumnTimes), 1));
    QVERIFY(!f.model.setData(f.model.index(0, 1), 5, Qt::DisplayRole));
    QCOMPARE(edited.count(), 0);
    QCOMPARE(f.test().step(0)->currentARms, 100);

    // Kilovolts typed with one decimal are whole volts.
    QVERIFY(f.model.setData(f.model.index(0, 4), 32.3));
    QCOMPARE(f.test().step(0)->voltageARms, 32300);
}

void TestStepsModel::harmonicsCountAddsAndRemovesLines()
{
    ManualStep smooth = stepOf(100);
    smooth.isInterpolated = true;
    Fixture f({stepOf(50), smooth});
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    const QPersistentModelIndex phases = f.model.lineIndex(1, 1, 1);

    QVERIFY(f.model.setData(f.model.index(1, StepsModel::ColumnHarmonicsCount), 3));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).toModelIndex(), f.model.index(1, 0));
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 3);
    QCOMPARE(f.model.rowCount(f.model.index(1, 0)), 4);
    // Harmonics play only in stepped steps.
    QVERIFY(!f.test().step(1)->isInterpolated);
    QVERIFY(!(f.model.flags(f.model.index(1, StepsModel::ColumnChange)) & Qt::ItemIsEnabled));
    QCOMPARE(f.model.lineIndex(1, 4, StepsModel::ColumnFrequency).data().toString(), QStringLiteral("4 - 200"));
    QVERIFY(phases.isValid());

    QVERIFY(f.model.setData(f.model.index(1, StepsModel::ColumnHarmonicsCount), 1));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(removed.at(0).at(2).toInt(), 3);
    QCOMPARE(f.model.rowCount(f.model.index(1, 0)), 2);
    // A count beyond what a step holds is held to it.
    QVERIFY(f.model.setData(f.model.index(0, StepsModel::ColumnHarmonicsCount), 99));
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), kMaxHarmonics + 1);
}

void TestStepsModel::insertRemoveAndCopySteps()
{
    Fixture f({stepOf(100), stepOf(200), stepOf(300)});
    QSignalSpy edited(&f.model, &StepsModel::edited);

    // A new step goes on from the signal of the step before it.
    QVERIFY(f.model.insertRows(1, 1));
    QCOMPARE(shownCurrents(f.model), (QList<int>{100, 100, 200, 300}));
    QCOMPARE(shownNumbers(f.model), (QList<int>{1, 2, 3, 4}));
    // The step that now follows the new one answered another change: its records went; the
    // others follow what they followed.
    QCOMPARE(f.test().step(2)->blockStatesCount, 0);
    QCOMPARE(f.test().step(3)->blockStatesCount, 1);
    QVERIFY(f.model.index(2, StepsModel::ColumnTimes).data().toString().isEmpty());
    QCOMPARE(f.model.index(3, StepsModel::ColumnTimes).data().toString(), QStringLiteral("0.125"));

    // Copies keep the signal and the lines and come without records.
    QVERIFY(f.model.insertSteps(4, {stepOf(700, 2), stepOf(800)}));
    QCOMPARE(shownCurrents(f.model), (QList<int>{100, 100, 200, 300, 700, 800}));
    QCOMPARE(f.model.rowCount(f.model.index(4, 0)), 3);
    QCOMPARE(f.test().step(4)->blockStatesCount, 0);

    QVERIFY(f.model.removeRows(0, 2));
    QCOMPARE(shownCurrents(f.model), (QList<int>{200, 300, 700, 800}));
    QCOMPARE(shownNumbers(f.model), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(edited.count(), 3);

    // The last steps gone, the test has none; a step can be inserted again.
    QVERIFY(f.model.removeRows(0, 4));
    QCOMPARE(f.model.rowCount(), 0);
    QVERIFY(f.model.insertRows(0, 1));
    QCOMPARE(f.model.rowCount(), 1);
    QCOMPARE(f.test().type(), TestType::Manual);
}

void TestStepsModel::moveSteps_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("destination");
    QTest::addColumn<QList<int>>("currents");

    QTest::newRow("one up") << 2 << 1 << 1 << QList<int>{100, 300, 200, 400};
    QTest::newRow("one down") << 1 << 1 << 3 << QList<int>{100, 300, 200, 400};
    QTest::newRow("two to the top") << 2 << 2 << 0 << QList<int>{300, 400, 100, 200};
    QTest::newRow("two to the end") << 0 << 2 << 4 << QList<int>{300, 400, 100, 200};
}

void TestStepsModel::moveSteps()
{
    QFETCH(int, source);
    QFETCH(int, count);
    QFETCH(int, destination);
    QFETCH(QList<int>, currents);

    Fixture f({stepOf(100), stepOf(200), stepOf(300), stepOf(400)});
    QSignalSpy moved(&f.model, &QAbstractItemModel::rowsMoved);
    QVERIFY(f.model.moveRows(QModelIndex(), source, count, QModelIndex(), destination));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(shownCurrents(f.model), currents);
    QCOMPARE(shownNumbers(f.model), (QList<int>{1, 2, 3, 4}));
    for (int row = 0; row < 4; ++row)
        QCOMPARE(f.test().step(static_cast<quint16>(row))->currentARms, currents.at(row));
}

// A step's lines go where it goes, and an index kept into them follows.
void TestStepsModel::moveKeepsLinesWithTheirStep()
{
    Fixture f({stepOf(100), stepOf(200, 3), stepOf(300, 1)});
    const QPersistentModelIndex harmonic = f.model.lineIndex(1, 4, 1);
    QCOMPARE(harmonic.data().toInt(), 20);
    QVERIFY(f.model.moveRows(QModelIndex(), 1, 1, QModelIndex(), 3));
    QCOMPARE(shownCurrents(f.model), (QList<int>{100, 300, 200}));
    QCOMPARE(f.model.rowCount(f.model.index(1, 0)), 2);
    QCOMPARE(f.model.rowCount(f.model.index(2, 0)), 4);
    QVERIFY(harmonic.isValid());
    QCOMPARE(StepsModel::stepOf(harmonic), 2);
    QCOMPARE(harmonic.data().toInt(), 20);
    QCOMPARE(f.model.parent(harmonic), f.model.index(2, 0));
    QVERIFY(f.model.setData(harmonic, 25));
    QCOMPARE(f.test().step(2)->harmonics[2].currentARms, 25);
}

void TestStepsModel::refusedStructuralEdits()
{
    Fixture f({stepOf(100), stepOf(200, 1)});
    const QModelIndex step = f.model.index(1, 0);
    QVERIFY(!f.model.insertRows(0, 1, step));
    QVERIFY(!f.model.removeRows(0, 1, step));
    QVERIFY(!f.model.insertRows(3, 1));
    QVERIFY(!f.model.removeRows(1, 2));
    QVERIFY(!f.model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 1)); // onto itself
    QVERIFY(!f.model.moveRows(QModelIndex(), 0, 1, step, 0));
    QCOMPARE(shownCurrents(f.model), (QList<int>{100, 200}));
}

// A run's records land in the steps; the model shows them, and whatever else the run made.
void TestStepsModel::resultsArriving()
{
    Fixture f({stepOf(100), stepOf(200)});
    f.test().resetResults();
    f.model.reset();
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.test().step(1)->addBlockState({0.25f, true});
    f.test().step(1)->addBlockState({0.5f, false});
    f.model.resultsChanged(1, 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.model.index(1, StepsModel::ColumnTimes).data().toString(), QStringLiteral("0.250\n0.500"));
    QCOMPARE(f.model.index(1, StepsModel::ColumnStates).data().toString(), QStringLiteral("Откл\nВкл"));

    f.model.setResultsLimit(1);
    QCOMPARE(f.model.index(1, StepsModel::ColumnTimes).data().toString(), QStringLiteral("0.250\n..."));
}

void TestStepsModel::undoAndRedo()
{
    Fixture f({stepOf(100), stepOf(200)});
    EditHistory history(&f.project);
    connect(&history, &EditHistory::restored, &f.model, [&f] { f.model.reset(); });

    QVERIFY(f.model.insertRows(0, 1));
    history.record();
    QVERIFY(f.model.setData(f.model.index(2, StepsModel::ColumnHarmonicsCount), 2));
    history.record();
    QVERIFY(f.model.moveRows(QModelIndex(), 2, 1, QModelIndex(), 0));
    history.record();
    QCOMPARE(shownCurrents(f.model), (QList<int>{200, 0, 100}));

    history.undo();
    QCOMPARE(shownCurrents(f.model), (QList<int>{0, 100, 200}));
    QCOMPARE(f.model.rowCount(f.model.index(2, 0)), 3);
    history.undo();
    QCOMPARE(f.model.rowCount(f.model.index(2, 0)), 1);
    history.undo();
    QCOMPARE(shownCurrents(f.model), (QList<int>{100, 200}));
    // The results measured before the edits come back with the steps they were measured on.
    QCOMPARE(f.model.index(1, StepsModel::ColumnTimes).data().toString(), QStringLiteral("0.125"));

    history.redo();
    history.redo();
    history.redo();
    QCOMPARE(shownCurrents(f.model), (QList<int>{200, 0, 100}));
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 3);
    QVERIFY(f.model.setData(f.model.lineIndex(0, 2, 1), 7));
    QCOMPARE(f.test().step(0)->harmonics[0].currentARms, 7);
}

// The recording's file is set through the model; results of another recording go.
void TestStepsModel::recordingRow()
{
    Project project("Проект");
    Test test("Запись");
    QVERIFY(test.makeComtrade());
    test.comtrade()->fileName = "a.cfg";
    test.comtrade()->addBlockState({0.5f, true});
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    StepsModel model(&project);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ComtradeSignal& signal = *project.tests[0].comtrade();

    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Файл"));
    QCOMPARE(model.index(0, StepsModel::RecordingFile).data().toString(), QStringLiteral("a.cfg"));
    QCOMPARE(model.index(0, StepsModel::RecordingTimes).data().toString(), QStringLiteral("0.500"));
    QVERIFY(model.flags(model.index(0, StepsModel::RecordingFile)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, StepsModel::RecordingTimes)) & Qt::ItemIsEditable));
    QVERIFY(!model.insertRows(0, 1));

    QSignalSpy edited(&model, &StepsModel::edited);
    QVERIFY(model.setData(model.index(0, StepsModel::RecordingFile), QStringLiteral("a.cfg")));
    QCOMPARE(signal.blockStatesCount, 1);
    QVERIFY(model.setData(model.index(0, StepsModel::RecordingFile), QStringLiteral("Запись б.cfg")));
    QCOMPARE(signal.fileName, QStringLiteral("Запись б.cfg").toUtf8());
    QCOMPARE(signal.blockStatesCount, 0);
    QVERIFY(model.index(0, StepsModel::RecordingTimes).data().toString().isEmpty());
    QCOMPARE(edited.count(), 2);
    QVERIFY(!model.setData(model.index(0, StepsModel::RecordingTimes), QStringLiteral("1")));

    // The channels chosen: the same ones keep the results, others drop them.
    signal.addBlockState({0.75f, false});
    ComtradeSignal chosen = signal;
    chosen.blockStatesCount = 0;
    QVERIFY(model.setRecording(chosen));
    QCOMPARE(signal.blockStatesCount, 1);
    chosen.channel(OutputSignal::CurrentA) = "IA";
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setRecording(chosen));
    QCOMPARE(signal.channel(OutputSignal::CurrentA), QByteArray("IA"));
    QCOMPARE(signal.blockStatesCount, 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edited.count(), 4);

    // Another test made active is shown after a reset, with its own columns.
    project.tests.push_back(projectOf({stepOf(100)}).tests[0]);
    project.activeTestIndex = 1;
    model.reset();
    QCOMPARE(model.columnCount(), 32);
    QCOMPARE(shownCurrents(model), QList<int>{100});
    QVERIFY(!model.setRecording(chosen));
}

// A heading is shown whole where its column is narrow: its tool tip reads it on one line.
void TestStepsModel::headingsReadWhole()
{
    Fixture f({stepOf(100)});
    QCOMPARE(f.model.headerData(19, Qt::Horizontal).toString(), QStringLiteral("U0+/PU0+\nкВ/°"));
    QCOMPARE(f.model.headerData(19, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("U0+/PU0+ кВ/°"));
    QCOMPARE(f.model.headerData(0, Qt::Vertical).toInt(), 1);
    QVERIFY(!f.model.headerData(1, Qt::Vertical).isValid());
}

// Without a step before them, new steps start from the test object's nominal values: 6 kV gives
// 6000/√3 = 3464.10 V, kept as 3.46 kV; without a test object, from the default step.
void TestStepsModel::newStepsStartFromTheNominalValues()
{
    Fixture f({});
    QVERIFY(f.model.insertRows(0, 2));
    QVERIFY(*f.test().step(0) == ManualStep());
    QVERIFY(*f.test().step(1) == ManualStep());

    TestObject object;
    object.nominalFrequency = 60.0;
    object.nominalCurrent = 600.0;
    object.nominalVoltage = 6.0;
    f.project.testObject = object;
    QVERIFY(f.model.insertRows(0, 1));
    const ManualStep& fresh = *f.test().step(0);
    QCOMPARE(f.model.index(0, 1).data().toInt(), 600);
    QCOMPARE(f.model.lineIndex(0, 1, 2).data().toInt(), -120);
    QCOMPARE(f.model.index(0, 4).data().toDouble(), 3.46);
    QCOMPARE(f.model.lineIndex(0, 1, 6).data().toInt(), 120);
    QCOMPARE(fresh.frequency, 60.0f);
    QCOMPARE(fresh.rms(OutputSignal::CurrentNull), 0.0);
    // The steps inserted after it go on from it.
    QVERIFY(f.model.insertRows(1, 1));
    QCOMPARE(f.test().step(1)->rms(OutputSignal::VoltageT), 3460.0);
    QCOMPARE(f.test().step(1)->frequency, 60.0f);
}

// A fault fills the ten signals of a step in one edit, undone as one; its results go, the
// description shows in the step's tool tips until a signal is edited otherwise.
void TestStepsModel::faultAsOneEdit()
{
    Fixture f({stepOf(100), stepOf(200), stepOf(300)});
    EditHistory history(&f.project);
    connect(&history, &EditHistory::restored, &f.model, [&f] { f.model.reset(); });
    QSignalSpy edited(&f.model, &StepsModel::edited);

    Fault fault;
    fault.type = FaultType::AB;
    fault.current = 800.0;
    fault.angle = 70.0;
    fault.voltage = 3000.0;
    fault.nominalVoltage = 10000.0;
    ManualStep values = stepOfPhasors(*f.test().step(1), phasorsOf(fault)).step;
    QVERIFY(f.model.setSignals(1, values, fault));
    history.record();
    QCOMPARE(edited.count(), 1);
    // IA = 800∠(30° − 70°), IB = −IA; the healthy phase C keeps 5.77 kV at 120°.
    QCOMPARE(f.model.index(1, 1).data().toInt(), 800);
    QCOMPARE(f.model.lineIndex(1, 1, 1).data().toInt(), -40);
    QCOMPARE(f.model.index(1, 2).data().toInt(), 800);
    QCOMPARE(f.model.lineIndex(1, 1, 2).data().toInt(), 140);
    QCOMPARE(f.model.index(1, 6).data().toDouble(), 5.77);
    QCOMPARE(f.model.index(1, 9).data().toDouble(), 5.77);
    QCOMPARE(f.model.index(1, StepsModel::ColumnTimes).data().toString(), QString());
    // The other steps keep their records: nothing they played changed.
    QCOMPARE(f.test().step(0)->blockStatesCount, 1);
    const QString described = QStringLiteral("КЗ A-B: 800 А, 70°, 3 кВ");
    QCOMPARE(f.model.index(1, 3).data(Qt::ToolTipRole).toString(), described);
    QCOMPARE(f.model.lineIndex(1, 1, 10).data(Qt::ToolTipRole).toString(), described);
    QCOMPARE(f.model.headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(), described);
    QVERIFY(!f.model.headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());

    // The same values again are no edit.
    QVERIFY(f.model.setSignals(1, values, fault));
    QCOMPARE(edited.count(), 1);

    history.undo();
    QCOMPARE(f.model.index(1, 1).data().toInt(), 200);
    QCOMPARE(f.model.index(1, 2).data().toInt(), 0);
    QVERIFY(!f.test().step(1)->fault);
    QCOMPARE(f.model.index(1, StepsModel::ColumnTimes).data().toString(), QStringLiteral("0.125"));
    history.redo();
    QCOMPARE(f.test().step(1)->fault, std::optional<Fault>(fault));

    // A step's duration is no part of the fault; its signals are.
    QVERIFY(f.model.setData(f.model.index(1, StepsModel::ColumnTimeout), 2.5));
    QVERIFY(f.test().step(1)->fault);
    QVERIFY(f.model.setData(f.model.index(1, 1), 800));
    QVERIFY(f.test().step(1)->fault);
    QVERIFY(f.model.setData(f.model.lineIndex(1, 1, 2), 141));
    QVERIFY(!f.test().step(1)->fault);
    QVERIFY(!f.model.index(1, 3).data(Qt::ToolTipRole).isValid());

    QVERIFY(!f.model.setSignals(3, values, fault));
}

QTEST_GUILESS_MAIN(TestStepsModel)
#include "tst_stepsmodel.moc"
