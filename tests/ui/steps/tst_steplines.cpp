#include "model/project.h"
#include "ui/steps/stepsmodel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QColor>
#include <QtTest>

#include <cmath>
#include <memory>

// QTest::addColumn and QFETCH carry their values in a QVariant, which takes a type of our own only
// once it is declared as a metatype. The data tables below have ManualStep columns.
Q_DECLARE_METATYPE(ManualStep)

namespace {

// The derived sequence components stand in columns 17 to 24, so the tests reach them as 17 + i
// with i below this count.
constexpr int kSequenceColumns = 8;

// Cells as (line, column).
using Cells = QList<QPair<int, int>>;

// Harmonic k, counted from 0, gets order k + 3 but stands on line k + 2. The stored order
// therefore differs from the line number, which is the order shown when none is set, and a test
// can tell the two apart. The currents are 10, 20, 30 A and so on, so a mixed-up line shows too.
ManualStep stepWithHarmonics(int count)
{
    ManualStep step;
    for (int k = 0; k < count; ++k) {
        Harmonic h;
        h.currentARms = 10 * (k + 1);
        // Whole volts in the step; the cell shows them in kV, here 1.5.
        h.voltageBRms = 1500;
        h.currentNullRms = 0.25f;
        h.h = k + 3;
        step.addHarmonic(h);
    }
    return step;
}

// A step of a test of its own, after `stepIndex` steps with the default values, shown by the
// model of the active test under the toolkit's tester. Its line l in column c is index(l, c).
// `finished` and `interruptedHere` come from how the last run of the test ended: stopped in no
// step it reached (the records are not whole), or in this step.
class OneStep {
public:
    // Members are built in the order of their declaration, not of this list: the project first,
    // then the model that takes its address, then the tester that attaches to the model. A
    // resultsLimit of -1 shows all records. The limit is set in the body, when the tester is
    // already watching.
    explicit OneStep(const ManualStep& shown, int stepIndex = 0, int resultsLimit = -1, bool finished = true,
                     bool interruptedHere = false)
        : row(stepIndex), project(projectOf(shown, stepIndex, finished, interruptedHere)), steps(&project),
          tester(&steps, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        steps.setResultsLimit(resultsLimit);
    }

    // A reference into the project the model reads, not a copy. Tests use it to check what an edit
    // stored, and also to change a field behind the model's back; such a write sends no signals,
    // so only a fresh read of the cell shows it.
    ManualStep& step() { return *project.tests[0].step(static_cast<quint16>(row)); }
    QModelIndex index(int line, int column) const { return steps.lineIndex(row, line, column); }
    // The first line is the step's own row and the others are children of that row, so the count
    // is one more than the number of children. A step with n harmonics has n + 2 lines: one
    // without harmonics has 2, one with three has 5.
    int rowCount() const { return 1 + steps.rowCount(steps.index(row, 0)); }
    int columnCount() const { return steps.columnCount(); }
    QVariant data(const QModelIndex& index) const { return steps.data(index); }
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole)
    {
        return steps.setData(index, value, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const { return steps.flags(index); }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const
    {
        return steps.headerData(section, orientation, role);
    }
    StepsModel::EditorRange editorRange(const QModelIndex& index) const { return steps.editorRange(index); }
    // The step's number, the heading of its row.
    QVariant number() const { return steps.headerData(row, Qt::Vertical); }

private:
    // Puts the shown step last, after stepIndex default ones, so its heading number is stepIndex +
    // 1. interruptedHere wins over finished: with it set, the test counts as interrupted at
    // stepIndex even if finished is true. With only finished false, the interrupted step is -1,
    // which names none of the steps.
    static Project projectOf(const ManualStep& shown, int stepIndex, bool finished, bool interruptedHere)
    {
        Test test("Тест");
        for (int i = 0; i < stepIndex; ++i)
            test.addStep();
        test.addStep(shown);
        if (interruptedHere || !finished) {
            test.interrupted = true;
            test.interruptedStep = interruptedHere ? stepIndex : -1;
        }
        Project project("Проект");
        project.tests.push_back(test);
        project.activeTestIndex = 0;
        return project;
    }

    int row;
    // Has to stay declared before the model, which holds its address: it is then built first and
    // destroyed last.
    Project project;

public:
    // Public so that tests can attach signal spies to it. The access sections are split around it
    // because moving it next to other public members would change the order of construction.
    StepsModel steps;

private:
    // Checks the model's structure and signals each time the model announces a change and reports
    // a breach as a test failure. Declared last, so it goes before the model it watches.
    QAbstractItemModelTester tester;
};

// The flags the model gives every cell of the index's line before its rules add or take any:
// only a step's first line holds the others.
Qt::ItemFlags toolkitFlags(const OneStep&, const QModelIndex& index)
{
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return StepsModel::lineOf(index) == 0 ? base : base | Qt::ItemNeverHasChildren;
}

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data is not a test itself: it
// fills a table, and the slot of the same name without the ending runs once for each row of that
// table. A new test needs both its declaration here and, for a table, the exact name.
class TestStepLines : public QObject {
    Q_OBJECT

private slots:
    void passesModelTester();
    void defaultStep();
    void headers();
    void signalColumnsFollowTheSignalTable();
    void symmetricalComponents_data();
    void symmetricalComponents();
    void rowZeroEntries_data();
    void rowZeroEntries();
    void phaseEntryDropsFraction_data();
    void phaseEntryDropsFraction();
    void harmonicEntries();
    void otherRolesAndCellsStoreNothing();
    void editValuesAreTyped();
    void flagsFollowTheEditors();
    void editorRangesOfTheModel();
    void reportsOnlyChangedCells_data();
    void reportsOnlyChangedCells();
    void harmonicsCountEdit();
    void harmonicsCountIsHeldToCapacity_data();
    void harmonicsCountIsHeldToCapacity();
    void harmonicRowsAreGrey();
    void harmonicOrderText_data();
    void harmonicOrderText();
    void resultsFollowTheLimit();
    void assessmentCells();
    void assessmentEntries_data();
    void assessmentEntries();
    void verdictCell_data();
    void verdictCell();
    void editingTheAssessmentJudgesAgain();
    void editsOfWhatPlaysRemoveTheResults_data();
    void editsOfWhatPlaysRemoveTheResults();
    void stepWhereARunEndedIsMarked();
    void endOnContactCells();
    void endOnContactEdits_data();
    void endOnContactEdits();
    void howAMarkedStepEndedFollowsItsResults_data();
    void howAMarkedStepEndedFollowsItsResults();
};

// The checks that matter are made by the fixture's tester while the edits run; the last comparison
// only confirms the final shape. The step sits at index 4, so lines are added and removed below a
// row that is not the first.
void TestStepLines::passesModelTester()
{
    ManualStep step = stepWithHarmonics(3);
    step.addBlockState({0.0f, false});
    step.addBlockState({0.5f, true});
    OneStep model(step, 4, -1);
    
    // Row count changes in both directions, and value edits, under the tester's eyes.
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnHarmonicsCount), 5));
    QVERIFY(model.setData(model.index(5, 4), QStringLiteral("1.5")));
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnHarmonicsCount), 1));
    QVERIFY(model.setData(model.index(1, 2), -90));
    // The two fixed lines and the one harmonic left.
    QCOMPARE(model.rowCount(), 3);
}

// Sets down what a step with untouched fields shows: which cells are a zero, which an empty text
// and which have no value at all. The difference between the last two matters here, as an empty
// QString is a valid QVariant and an absent value is not.
void TestStepLines::defaultStep()
{
    ManualStep step;
    OneStep model(step, 0, -1);

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 32);
    // The number is the heading of the step's row; the column under "№" holds nothing.
    QCOMPARE(model.number(), QVariant(1));
    QVERIFY(!model.index(0, 0).data().isValid());
    for (int row = 0; row < 2; ++row) {
        for (int column = 1; column <= 10; ++column)
            QCOMPARE(model.index(row, column).data().toDouble(), 0.0);
        for (int column = 17; column <= 24; ++column) {
            const QVariant v = model.index(row, column).data();
            QCOMPARE(v.toDouble(), 0.0);
            // Comparing -0.0 with 0.0 finds them equal, so the check above cannot see a negative
            // zero. The sign bit is asked separately because such a value would be printed with a
            // minus.
            QVERIFY2(!std::signbit(v.toDouble()), "a zero component is shown as 0, not -0");
        }
    }
    QCOMPARE(model.index(0, 11).data(), QVariant(50.0f));
    QCOMPARE(model.index(0, 12).data(), QVariant(QStringLiteral("Ступенчатое")));
    QCOMPARE(model.index(0, 13).data(), QVariant(0));
    QCOMPARE(model.index(0, 14).data(), QVariant(1.0f));
    QCOMPARE(model.index(0, 15).data().toString(), QString());
    QCOMPARE(model.index(0, 16).data().toString(), QString());
    // No assessment: an empty expected change and verdict, no time or tolerance.
    QCOMPARE(model.index(0, 25).data(), QVariant(QString()));
    for (int column : {26, 27, 28})
        QVERIFY(!model.index(0, column).data().isValid());
    QCOMPARE(model.index(0, 29).data(), QVariant(QString()));
    // Nothing expected to end on: the step does not end on the contact, and cannot be marked.
    QCOMPARE(model.index(0, 30).data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    QVERIFY(!(model.flags(model.index(0, 30)) & Qt::ItemIsEnabled));
    QVERIFY(!model.index(0, 30).data().isValid());
    QVERIFY(!model.index(0, 31).data().isValid());

    // Values in their own types.
    QCOMPARE(model.index(0, 1).data().userType(), int(QMetaType::Int));
    QCOMPARE(model.index(0, 4).data().userType(), int(QMetaType::Double));
    QCOMPARE(model.index(0, 10).data().userType(), int(QMetaType::Float));
    QCOMPARE(model.index(1, 4).data().userType(), int(QMetaType::Int));
    QCOMPARE(model.index(0, 17).data().userType(), int(QMetaType::Double));

    // Cells without contents.
    for (int column : {0, 11, 12, 13, 14, 15, 16, 25, 26, 27, 28, 29, 30, 31})
        QVERIFY2(!model.index(1, column).data().isValid(), qPrintable(QString::number(column)));

    // Goes through the whole second line. Only the angles of the ten signals, columns 1 to 10, can
    // be edited here; column 27 holds a value in this line too, but not for a step without an
    // assessment.
    for (int column = 0; column < 32; ++column) {
        const QModelIndex index = model.index(1, column);
        QCOMPARE(index.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QVERIFY(!index.data(Qt::BackgroundRole).isValid());
        QVERIFY(!index.data(Qt::ToolTipRole).isValid());
        QVERIFY(!index.data(Qt::CheckStateRole).isValid());
        const Qt::ItemFlags editable = column >= 1 && column <= 10 ? Qt::ItemIsEditable : Qt::NoItemFlags;
        QCOMPARE(model.flags(index), toolkitFlags(model, index) | editable);
    }
}

void TestStepLines::headers()
{
    ManualStep step;
    OneStep model(step, 0, -1);
    const QStringList expected = {
        "№", "Ia/PIa\nА/°", "Ib/PIb\nА/°", "Ic/PIc\nА/°", "Ua+/PUa\nкВ/°", "Ub+/PUb\nкВ/°",
        "Uc+/PUc\nкВ/°", "Ua-/PUr\nкВ/°", "Ub-/PUs\nкВ/°", "Uc-/PUt\nкВ/°", "I0/PI0\nА/°",
        "F (Гц)", "Изменение параметров", "Количество\nгармоник", "Условие\nперехода (с)",
        "Время (с)", "БК", "I1/PI1\nА/°", "I2/PI2\nА/°", "U0+/PU0+\nкВ/°", "U0-/PU0-\nкВ/°",
        "U1+/PU1+\nкВ/°", "U1-/PU1-\nкВ/°", "U2+/PU2+\nкВ/°", "U2-/PU2-\nкВ/°",
        "Ожидаемое\nизменение", "Уставка\n(с)", "Допуск\n−/+ (с)", "Допуск\n(%)", "Оценка",
        "До срабатывания\nБК", "Задержка\nпосле БК (с)",
    };
    for (int section = 0; section < 32; ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), expected.at(section));
    // A row's heading is its step's number; a column's tool tip is its heading on one line.
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant(1));
    // The line break of the heading becomes a space: "Ia/PIa\nА/°" turns into "Ia/PIa А/°".
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Ia/PIa А/°"));
    // The sections run from 0 to 31, so 32 is the first one past the end and has no heading.
    QVERIFY(!model.headerData(32, Qt::Horizontal).isValid());
}

// Columns 1 to 10 are the signal table's rows in its order: each heading names the row's signal,
// and a value of that signal alone shows in that column alone.
void TestStepLines::signalColumnsFollowTheSignalTable()
{
    // Takes the signals one at a time: all are set to 0, then the one of this row to 100, so a
    // cell that reads the wrong field shows up as a nonzero value in the wrong column or a zero in
    // the right one.
    for (size_t row = 0; row < kOutputSignalTable.size(); ++row) {
        const OutputSignalInfo& info = kOutputSignalTable[row];
        const int column = int(row) + 1;
        ManualStep step;
        for (OutputSignal signal : kAllOutputSignals)
            step.setRms(signal, 0);
        step.setRms(info.signal, 100);
        OneStep model(step, 0, -1);
        // The slash after the label makes the match cover the whole label and not just the
        // beginning of a longer one.
        QVERIFY(model.headerData(column, Qt::Horizontal).toString().startsWith(QLatin1String(info.tableLabel) + '/'));
        for (int c = 1; c <= kOutputSignalCount; ++c)
            QCOMPARE(model.data(model.index(0, c)).toDouble() != 0.0, c == column);
    }
}

void TestStepLines::symmetricalComponents_data()
{
    // Columns 17..24: I1, I2, U0+, U0-, U1+, U1-, U2+, U2-; voltages in kV.
    QTest::addColumn<ManualStep>("step");
    QTest::addColumn<QVector<double>>("magnitudes");
    QTest::addColumn<QVector<double>>("angles");

    ManualStep balanced;
    balanced.currentARms = balanced.currentBRms = balanced.currentCRms = 100;
    balanced.currentBPhase = -120;
    balanced.currentCPhase = 120;
    QTest::newRow("balanced currents") << balanced << QVector<double>{100, 0, 0, 0, 0, 0, 0, 0}
                                       << QVector<double>{0, 0, 0, 0, 0, 0, 0, 0};

    ManualStep voltages;
    // 5774 V in a balanced A-B-C set leaves only U1+, the fifth value, at 5.774 kV. The R-S-T
    // triple is separate and stays 0.
    voltages.voltageARms = voltages.voltageBRms = voltages.voltageCRms = 5774;
    voltages.voltageBPhase = -120;
    voltages.voltageCPhase = 120;
    QTest::newRow("balanced A-B-C voltages")
        << voltages << QVector<double>{0, 0, 0, 0, 5.774, 0, 0, 0}
        << QVector<double>{0, 0, 0, 0, 0, 0, 0, 0};

    ManualStep single;
    // One phase alone spreads evenly: 90 A / 3 = 30 A in both sequences, at the angle of the phase
    // itself, since A is not turned by any factor.
    single.currentARms = 90;
    single.currentAPhase = 30;
    QTest::newRow("only Ia") << single << QVector<double>{30, 30, 0, 0, 0, 0, 0, 0}
                             << QVector<double>{30, 30, 0, 0, 0, 0, 0, 0};

    // The rotation direction: a·B leads B by 120°, a²·B lags it by 120°.
    ManualStep onlyB;
    onlyB.currentBRms = 90;
    QTest::newRow("only Ib") << onlyB << QVector<double>{30, 30, 0, 0, 0, 0, 0, 0}
                             << QVector<double>{120, -120, 0, 0, 0, 0, 0, 0};

    ManualStep reversed;
    // With S at 120° and T at -120° the order of the phases is reversed. a²·S and a·T then both
    // turn back to 0°, so the whole 1000 V appear as U2-, the last column, and U1- vanishes.
    reversed.voltageRRms = reversed.voltageSRms = reversed.voltageTRms = 1000;
    reversed.voltageSPhase = 120;
    reversed.voltageTPhase = -120;
    QTest::newRow("negative R-S-T") << reversed << QVector<double>{0, 0, 0, 0, 0, 0, 0, 1.0}
                                    << QVector<double>{0, 0, 0, 0, 0, 0, 0, 0};

    ManualStep zero;
    // Three equal phasors add up in the zero sequence and cancel in the two others: 0.3 kV at -45°
    // in U0+, nothing in U1+ and U2+.
    zero.voltageARms = zero.voltageBRms = zero.voltageCRms = 300;
    zero.voltageAPhase = zero.voltageBPhase = zero.voltageCPhase = -45;
    // R alone gives 1234 / 3 = 411.333... V in all three R-S-T components. Rounded to two decimals
    // in volts this is 411.33 V, or 0.41133 kV; rounding after the change to kV would leave only
    // 0.41. The angle is expected as 180, not -180.
    zero.voltageRRms = 1234;
    zero.voltageRPhase = 180;
    QTest::newRow("zero sequence, rounded in volts")
        << zero << QVector<double>{0, 0, 0.3, 0.41133, 0, 0.41133, 0, 0.41133}
        << QVector<double>{0, 0, -45, 180, 0, 180, 0, 180};

    ManualStep rounding;
    // The sum of two equal phasors points halfway between them. For I1 they stand at 0° and 121°,
    // which gives 60.5°; for I2 at 0° and 241°, the same as -119°, which gives -59.5°. The
    // magnitudes are rounded to 3.28 and 3.38.
    rounding.currentARms = 10;
    rounding.currentBRms = 10;
    rounding.currentBPhase = 1;
    // I1 = 10·|1 + e^{j121°}|/3 = 3.2828..., I2 = 10·|1 + e^{j241°}|/3 = 3.3836...
    QTest::newRow("two decimals") << rounding << QVector<double>{3.28, 3.38, 0, 0, 0, 0, 0, 0}
                                  << QVector<double>{60.5, -59.5, 0, 0, 0, 0, 0, 0};
}

void TestStepLines::symmetricalComponents()
{
    QFETCH(ManualStep, step);
    QFETCH(QVector<double>, magnitudes);
    QFETCH(QVector<double>, angles);
    OneStep model(step, 0, -1);

    for (int i = 0; i < kSequenceColumns; ++i) {
        const QVariant magnitude = model.index(0, 17 + i).data();
        const QVariant angle = model.index(1, 17 + i).data();
        QCOMPARE(magnitude.userType(), int(QMetaType::Double));
        QCOMPARE(angle.userType(), int(QMetaType::Double));
        // The tolerance only covers binary representation. It is far below the two decimals the
        // model keeps, so an unrounded 3.2828 would fail against 3.28.
        QVERIFY2(qAbs(magnitude.toDouble() - magnitudes.at(i)) < 1e-9,
                 qPrintable(QStringLiteral("column %1: %2").arg(17 + i).arg(magnitude.toDouble())));
        QVERIFY2(qAbs(angle.toDouble() - angles.at(i)) < 1e-9,
                 qPrintable(QStringLiteral("column %1: %2").arg(17 + i).arg(angle.toDouble())));
        // An angle of -0 passes the comparison above, so the sign bit is checked where 0 is
        // expected.
        if (angles.at(i) == 0.0)
            QVERIFY(!std::signbit(angle.toDouble()));
    }
    for (int row = 2; row < model.rowCount(); ++row)
        QVERIFY(!model.index(row, 17).data().isValid());
}

// The same field is entered as text, as an editor may send it, and as a number. Text that is no
// number is expected to store 0 rather than be refused, and each entry has to come back in the
// cell's own type: int for currents, double for kV, float for the zero-sequence current, frequency
// and timeout.
void TestStepLines::rowZeroEntries_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("current as text") << 1 << QVariant("31500") << QVariant(31500);
    QTest::newRow("current as number") << 3 << QVariant(250) << QVariant(250);
    QTest::newRow("current not a number") << 2 << QVariant("abc") << QVariant(0);
    QTest::newRow("kV entry") << 4 << QVariant("10.5") << QVariant(10.5);
    QTest::newRow("kV whole") << 9 << QVariant("45") << QVariant(45.0);
    // 32.3 × 1000 is 32299.999... in binary; the typed value is whole volts.
    QTest::newRow("kV binary error") << 5 << QVariant("32.3") << QVariant(32.3);
    QTest::newRow("kV as double") << 6 << QVariant(8.03) << QVariant(8.03);
    // 12.3456 kV is 12345.6 V, and the part below a volt is cut off: the cell shows 12.345, where
    // rounding would show 12.346. Together with the 32.3 row this asks for truncation that still
    // forgives a binary error just under a whole volt.
    QTest::newRow("kV below a volt dropped") << 7 << QVariant("12.3456") << QVariant(12.345);
    QTest::newRow("zero-sequence current") << 10 << QVariant("12.34") << QVariant(12.34f);
    QTest::newRow("frequency") << 11 << QVariant("60.5") << QVariant(60.5f);
    // The cell is written with a number or bool but reads as a word, so the value and the shown
    // text differ here.
    QTest::newRow("smooth") << 12 << QVariant(1) << QVariant("Плавное");
    QTest::newRow("stepped") << 12 << QVariant(0) << QVariant("Ступенчатое");
    QTest::newRow("smooth as text") << 12 << QVariant("1") << QVariant("Плавное");
    QTest::newRow("change not a number") << 12 << QVariant("abc") << QVariant("Ступенчатое");
    QTest::newRow("timeout") << 14 << QVariant("2.5") << QVariant(2.5f);
    QTest::newRow("timeout not a number") << 14 << QVariant("x") << QVariant(0.0f);
}

void TestStepLines::rowZeroEntries()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, shown);
    ManualStep step;
    step.currentBRms = 7;
    // For the change column the step starts with the opposite of what the entry should give, so an
    // edit that stored nothing would fail. The 7 A set above does the same for the current that is
    // expected to become 0.
    step.isInterpolated = column == 12 && shown.toString() != QStringLiteral("Плавное");
    OneStep model(step, 0, -1);
    QSignalSpy spy(&model.steps, &StepsModel::edited);

    QVERIFY(model.setData(model.index(0, column), value, Qt::EditRole));
    QCOMPARE(model.index(0, column).data(), shown);
    // One entry, one edited signal.
    QCOMPARE(spy.count(), 1);
}

// Angles are kept in whole degrees and the fraction is cut towards zero: -30.7 becomes -30, where
// rounding down would give -31, and 179.9 becomes 179, where rounding would give 180. Infinity has
// no whole value and is stored as 0, like text.
void TestStepLines::phaseEntryDropsFraction_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("stored");

    QTest::newRow("negative fraction") << QVariant("-30.7") << -30;
    QTest::newRow("positive fraction") << QVariant(179.9) << 179;
    QTest::newRow("not a number") << QVariant("west") << 0;
    QTest::newRow("not finite") << QVariant(qInf()) << 0;
}

void TestStepLines::phaseEntryDropsFraction()
{
    QFETCH(QVariant, value);
    QFETCH(int, stored);
    ManualStep step;
    // A starting angle other than 0, so the rows that expect 0 prove for column 9 that something
    // was written.
    step.voltageTPhase = 45;
    OneStep model(step, 0, -1);

    // All ten columns are written first and read back afterwards through the signals, so a column
    // that overwrites another one's field is not hidden.
    for (int column = 1; column <= 10; ++column)
        QVERIFY(model.setData(model.index(1, column), value));
    for (OutputSignal signal : kAllOutputSignals)
        QCOMPARE(int(model.step().phase(signal)), stored);
    QCOMPARE(model.index(1, 9).data(), QVariant(stored));
}

void TestStepLines::harmonicEntries()
{
    ManualStep step = stepWithHarmonics(2);
    OneStep model(step, 0, -1);

    QVERIFY(model.setData(model.index(3, 1), QStringLiteral("120")));
    QVERIFY(model.setData(model.index(3, 8), QStringLiteral("2.3")));
    QVERIFY(model.setData(model.index(3, 10), QStringLiteral("0.75")));
    QVERIFY(model.setData(model.index(3, 11), 7));
    QVERIFY(!model.setData(model.index(3, 12), 1));
    QCOMPARE(model.step().harmonics[1].currentARms, 120);
    QCOMPARE(model.step().harmonics[1].voltageSRms, 2300);
    QCOMPARE(model.step().harmonics[1].currentNullRms, 0.75f);
    QCOMPARE(model.step().harmonics[1].h, 7);
    QVERIFY(!model.step().isInterpolated);
    QCOMPARE(model.index(3, 8).data(), QVariant(2.3));
    // The text is the order and its frequency: 7 × 50 Hz = 350.
    QCOMPARE(model.index(3, 11).data(), QVariant(QStringLiteral("7 - 350")));
    QVERIFY(!model.index(3, 12).data().isValid());
    // The other harmonic is untouched.
    QCOMPARE(model.step().harmonics[0].currentARms, 10);
    QCOMPARE(model.step().harmonics[0].h, 3);
}

// A refused edit has to be silent as well: setData returns false and neither edited nor
// dataChanged is sent, or listeners would take the step for changed.
void TestStepLines::otherRolesAndCellsStoreNothing()
{
    ManualStep step = stepWithHarmonics(1);
    step.addBlockState({0.25f, true});
    const ManualStep before = step;
    OneStep model(step, 0, -1);
    QSignalSpy spy(&model.steps, &StepsModel::edited);

    QVERIFY(!model.setData(model.index(0, 1), 5, Qt::DisplayRole));
    QVERIFY(!model.setData(QModelIndex(), 5, Qt::EditRole));
    QVERIFY(!model.setData(model.index(9, 1), 5, Qt::EditRole));
    QCOMPARE(spy.count(), 0);

    // Derived cells and cells without a field take nothing and report no edit.
    QSignalSpy changed(&model.steps, &QAbstractItemModel::dataChanged);
    const Cells cells = {{0, 0}, {0, 15}, {0, 16}, {0, 17}, {0, 24}, {0, 29}, {1, 0},  {1, 11},
                         {1, 13}, {1, 20}, {1, 25}, {1, 26}, {1, 28}, {1, 29}, {2, 0}, {2, 13}, {2, 27}};
    for (const auto& cell : cells)
        QVERIFY2(!model.setData(model.index(cell.first, cell.second), 3),
                 qPrintable(QStringLiteral("%1, %2").arg(cell.first).arg(cell.second)));
    QVERIFY(step == before);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(changed.count(), 0);
}

// An editor starts from the EditRole value, which is the typed value and not the shown text: the
// change reads true instead of its word, and a harmonic's order reads 3 instead of "3 - 150".
void TestStepLines::editValuesAreTyped()
{
    ManualStep step = stepWithHarmonics(2);
    step.currentBRms = 250;
    step.voltageCRms = 10500;
    step.currentNullRms = 1.25f;
    step.currentAPhase = -30;
    step.isInterpolated = true;
    step.timeout = 2.5f;
    step.harmonics[1].h = 0; // never set: the row stands for the order of its position
    OneStep model(step, 0, -1);

    const auto edit = [&model](int row, int column) { return model.index(row, column).data(Qt::EditRole); };
    QCOMPARE(edit(0, 2), QVariant(250));
    QCOMPARE(edit(0, 6), QVariant(10.5));
    QCOMPARE(edit(0, 10), QVariant(1.25f));
    QCOMPARE(edit(0, 11), QVariant(50.0f));
    QCOMPARE(edit(0, 12), QVariant(true));
    QCOMPARE(edit(0, 13), QVariant(2));
    QCOMPARE(edit(0, 14), QVariant(2.5f));
    QCOMPARE(edit(1, 1), QVariant(-30));
    QCOMPARE(edit(2, 1), QVariant(10));
    QCOMPARE(edit(2, 5), QVariant(1.5));
    // Both harmonics read 3 for different reasons. The first has the order 3 stored; the second
    // has none, so it gets the number of its line, which is 3.
    QCOMPARE(edit(2, 11), QVariant(3));
    QCOMPARE(edit(3, 11), QVariant(3));
    // Derived cells have no value to edit.
    for (const auto& cell : Cells{{0, 0}, {0, 15}, {0, 16}, {0, 17}, {1, 24}, {1, 11}, {2, 12}})
        QVERIFY2(!edit(cell.first, cell.second).isValid(), qPrintable(QStringLiteral("%1, %2").arg(cell.first).arg(cell.second)));
}

void TestStepLines::flagsFollowTheEditors()
{
    ManualStep step = stepWithHarmonics(7);
    OneStep model(step, 0, -1);

    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            const StepsModel::EditorRange range = model.editorRange(index);
            // Harmonics 1 to 5 are edited; only a file holds more.
            // A step without an assessment offers only the choice of the expected change.
            const bool stored = (row == 0 && column >= 1 && column <= 14) || (row == 1 && column >= 1 && column <= 10)
                                || (row >= 2 && row <= 6 && column >= 1 && column <= 11) || (row == 0 && column == 25);
            const QString where = QStringLiteral("%1, %2").arg(row).arg(column);
            QCOMPARE(range.kind != StepsModel::Editor::None, stored);
            // A step with harmonics has its kind of change locked. The cell still names its
            // editor, as the comparison above shows, but is neither enabled nor editable, so views
            // do not open it.
            if (row == 0 && column == StepsModel::ColumnChange) {
                QCOMPARE(model.flags(index), toolkitFlags(model, index) & ~Qt::ItemIsEnabled);
                continue;
            }
            // Nothing is expected: the step has no change to end on.
            if (row == 0 && column == StepsModel::ColumnEndOnContact) {
                // The cell keeps its check box but is not enabled, so the box is seen and cannot
                // be clicked.
                QCOMPARE(model.flags(index), (toolkitFlags(model, index) | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEnabled);
                continue;
            }
            QVERIFY2(bool(model.flags(index) & Qt::ItemIsEditable) == stored, qPrintable(where));
            QVERIFY2(model.flags(index) & Qt::ItemIsEnabled, qPrintable(where));
        }
    }
    QVERIFY(model.editorRange(QModelIndex()).kind == StepsModel::Editor::None);
}

void TestStepLines::editorRangesOfTheModel()
{
    ManualStep step = stepWithHarmonics(1);
    // The orders offered depend on the fundamental. At 400 Hz order 2 is 800 Hz and order 3 would
    // be 1200 Hz; only the first is expected in the list, even though this step's harmonic has
    // order 3 stored.
    step.frequency = 400.0f;
    OneStep model(step, 0, -1);

    const StepsModel::EditorRange current = model.editorRange(model.index(2, 3));
    QVERIFY(current.kind == StepsModel::Editor::Int);
    QCOMPARE(current.maximum, 31500.0);
    const StepsModel::EditorRange phase = model.editorRange(model.index(1, 7));
    // The angle's editor is a decimal one although the entry is cut to whole degrees when it is
    // stored.
    QVERIFY(phase.kind == StepsModel::Editor::Decimal);
    QCOMPARE(phase.minimum, -180.0);
    QCOMPARE(phase.step, 1.0);

    // Every list writes what its cell's edit value reads.
    const StepsModel::EditorRange change = model.editorRange(model.index(0, 12));
    // choices and values run in parallel: the text at a position is what the user sees and the
    // value at the same position is what setData receives. Changing the order of one list without
    // the other would store the wrong setting.
    QCOMPARE(change.choices, (QStringList{"Ступенчатое", "Плавное"}));
    QCOMPARE(change.values, (QVariantList{false, true}));
    const StepsModel::EditorRange count = model.editorRange(model.index(0, 13));
    // The list stops at 5, while setData itself holds a count to kMaxHarmonics.
    QCOMPARE(count.choices, (QStringList{"0", "1", "2", "3", "4", "5"}));
    QCOMPARE(count.values, (QVariantList{0, 1, 2, 3, 4, 5}));
    const StepsModel::EditorRange orders = model.editorRange(model.index(2, 11));
    QCOMPARE(orders.choices, QStringList{"2 - 800"});
    QCOMPARE(orders.values, QVariantList{2});
}

void TestStepLines::reportsOnlyChangedCells_data()
{
    QTest::addColumn<ManualStep>("step");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Cells>("cells");

    // Ia alone gives I1 = I2 = Ia / 3 at its own angle, 0° here: the angles stay 0.
    QTest::newRow("phase current") << ManualStep() << 0 << 1 << QVariant(90) << Cells{{0, 1}, {0, 17}, {0, 18}};
    // The edit is accepted, so setData returns true, but no cell is reported because no value
    // differs.
    QTest::newRow("the same value again") << ManualStep() << 0 << 1 << QVariant(0) << Cells{};
    ManualStep currentB;
    currentB.currentBRms = 90;
    // 30 A stay 30 A; I1 turns from 120° to -150°, I2 from -120° to -30°.
    QTest::newRow("phase of a current") << currentB << 1 << 2 << QVariant(90) << Cells{{1, 2}, {1, 17}, {1, 18}};
    // The zero-sequence current is a quantity of its own and does not enter I1 or I2, so no
    // derived cell moves with it.
    QTest::newRow("zero-sequence current") << ManualStep() << 0 << 10 << QVariant(1.5) << Cells{{0, 10}};
    // R alone gives 1000 / 3 V in each of U0-, U1- and U2-, columns 20, 22 and 24. The U+ columns
    // between them must not be reported.
    QTest::newRow("R-S-T voltage") << ManualStep() << 0 << 7 << QVariant(1.0)
                                   << Cells{{0, 7}, {0, 20}, {0, 22}, {0, 24}};
    QTest::newRow("frequency moves the harmonic frequencies")
        << stepWithHarmonics(2) << 0 << 11 << QVariant(60.0) << Cells{{0, 11}, {2, 11}, {3, 11}};
    QTest::newRow("harmonic order") << stepWithHarmonics(2) << 3 << 11 << QVariant(9) << Cells{{3, 11}};
    // The new row is reported as inserted; the change choice is locked.
    QTest::newRow("harmonics count") << ManualStep() << 0 << 13 << QVariant(1) << Cells{{0, 12}, {0, 13}};
}

// Expands the ranges of the dataChanged signals into single cells and compares them with the
// expected set. That catches a missing cell and also a range drawn too wide, which would make
// views repaint cells that did not change.
void TestStepLines::reportsOnlyChangedCells()
{
    QFETCH(ManualStep, step);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(Cells, cells);
    OneStep model(step, 0, -1);
    QSignalSpy changed(&model.steps, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.index(row, column), value));
    QSet<QPair<int, int>> reported;
    for (const QList<QVariant>& args : changed) {
        const QModelIndex topLeft = args.at(0).toModelIndex();
        const QModelIndex bottomRight = args.at(1).toModelIndex();
        // A range has to stay within one line: lines of a step are not all children of the same
        // row, and a range between different parents means nothing to a view.
        QCOMPARE(StepsModel::lineOf(topLeft), StepsModel::lineOf(bottomRight));
        for (int c = topLeft.column(); c <= bottomRight.column(); ++c) {
            const QPair<int, int> cell(StepsModel::lineOf(topLeft), c);
            QVERIFY2(!reported.contains(cell), "a cell is reported once");
            reported.insert(cell);
        }
    }
    const QSet<QPair<int, int>> expected(cells.cbegin(), cells.cend());
    QCOMPARE(reported, expected);
}

void TestStepLines::harmonicsCountEdit()
{
    ManualStep step;
    step.isInterpolated = true;
    // Stored beyond the current count of 0, so it is not shown yet.
    step.harmonics[1].h = 7; // an order that was set before stays
    OneStep model(step, 0, -1);
    const QModelIndex change = model.index(0, StepsModel::ColumnChange);
    QVERIFY(model.flags(change) & Qt::ItemIsEnabled);

    QSignalSpy spy(&model.steps, &StepsModel::edited);
    QSignalSpy inserted(&model.steps, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnHarmonicsCount), 2));
    QCOMPARE(spy.count(), 1);
    // Two lines are added at once and announced by a single signal.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.step().harmonicsCount, 2);
    // Harmonics go only with a stepped change, so adding them turns the smooth one off; the checks
    // below see the choice locked as well.
    QVERIFY(!model.step().isInterpolated);
    // The first harmonic had no order and takes the number of its line, 2. The second keeps its
    // earlier 7 instead of getting 3.
    QCOMPARE(model.step().harmonics[0].h, 2);
    QCOMPARE(model.step().harmonics[1].h, 7);
    QCOMPARE(model.index(0, 12).data().toString(), QStringLiteral("Ступенчатое"));
    QCOMPARE(model.flags(change), toolkitFlags(model, change) & ~Qt::ItemIsEnabled);
    const QModelIndex count = model.index(0, 13);
    QCOMPARE(model.flags(count), toolkitFlags(model, count) | Qt::ItemIsEditable);

    spy.clear();
    QSignalSpy removed(&model.steps, &QAbstractItemModel::rowsRemoved);
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnHarmonicsCount), QStringLiteral("0")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    // Lowering the count hides the harmonics but does not clear them, so their orders are there
    // again if the count is raised.
    QCOMPARE(model.step().harmonics[0].h, 2);
    QCOMPARE(model.step().harmonics[1].h, 7);
    // Without harmonics the choice is unlocked. The smooth change that was lost does not come back
    // by itself, which is why the test sets it again below.
    QCOMPARE(model.flags(change), toolkitFlags(model, change) | Qt::ItemIsEditable);

    // Setting the same count again is an edit that brings or takes no line, and a step without
    // harmonics keeps its smooth change.
    model.step().isInterpolated = true;
    spy.clear();
    inserted.clear();
    removed.clear();
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnHarmonicsCount), 0));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(inserted.count() + removed.count(), 0);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.step().isInterpolated);
}

void TestStepLines::harmonicsCountIsHeldToCapacity_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("count");

    QTest::newRow("capacity") << QVariant(kMaxHarmonics) << kMaxHarmonics;
    // A count outside the range is moved to the nearest end and not refused, so the array of
    // harmonics is never read past its capacity; text counts as 0.
    QTest::newRow("above capacity") << QVariant(12) << kMaxHarmonics;
    QTest::newRow("far above") << QVariant("100000") << kMaxHarmonics;
    QTest::newRow("negative") << QVariant(-3) << 0;
    QTest::newRow("not a number") << QVariant("many") << 0;
}

void TestStepLines::harmonicsCountIsHeldToCapacity()
{
    QFETCH(QVariant, value);
    QFETCH(int, count);
    ManualStep step = stepWithHarmonics(1);
    OneStep model(step, 0, -1);
    
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnHarmonicsCount), value));
    QCOMPARE(model.step().harmonicsCount, count);
    QCOMPARE(model.rowCount(), count + 2);
    // The last row reads the last harmonic the step holds; it got its order from its position.
    if (count > 0) {
        const int last = model.rowCount() - 1;
        QCOMPARE(model.index(last, 11).data().toString(),
                 QStringLiteral("%1 - %2").arg(last).arg(last * 50));
    }
}

void TestStepLines::harmonicRowsAreGrey()
{
    ManualStep step = stepWithHarmonics(3);
    OneStep model(step, 0, -1);

    QCOMPARE(model.rowCount(), 5);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QVariant background = model.index(row, column).data(Qt::BackgroundRole);
            if (row < 2) {
                QVERIFY(!background.isValid());
                continue;
            }
            const QBrush brush = background.value<QBrush>();
            QCOMPARE(brush.style(), Qt::SolidPattern);
            QCOMPARE(brush.color(), QColor(240, 240, 240));
            QCOMPARE(model.index(row, column).data(Qt::TextAlignmentRole).toInt(),
                     int(Qt::AlignCenter));
        }
    }
}

void TestStepLines::harmonicOrderText_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<float>("frequency");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");

    QTest::newRow("order not set, row 2") << 0 << 50.0f << 2 << QStringLiteral("2 - 100");
    QTest::newRow("order not set, row 4") << 0 << 50.0f << 4 << QStringLiteral("4 - 200");
    QTest::newRow("order set") << 3 << 50.0f << 2 << QStringLiteral("3 - 150");
    // Single precision: 3 × 33.3f is 99.899994, six significant digits give 99.9.
    QTest::newRow("single precision") << 3 << 33.3f << 3 << QStringLiteral("3 - 99.9");
    QTest::newRow("six digits") << 7 << 142.857f << 2 << QStringLiteral("7 - 999.999");
    // 7 × 142.8571 is 999.9997, which needs seven digits; at six it becomes 1000 and the trailing
    // zeros are dropped. The row before it, 999.999, just fits.
    QTest::newRow("rounded to six digits") << 7 << 142.8571f << 2 << QStringLiteral("7 - 1000");
    QTest::newRow("fraction") << 5 << 49.99f << 2 << QStringLiteral("5 - 249.95");
}

void TestStepLines::harmonicOrderText()
{
    QFETCH(int, order);
    QFETCH(float, frequency);
    QFETCH(int, row);
    QFETCH(QString, text);
    ManualStep step = stepWithHarmonics(3);
    step.frequency = frequency;
    step.harmonics[row - 2].h = order;
    OneStep model(step, 0, -1);

    QCOMPARE(model.index(row, 11).data(), QVariant(text));
}

// The times and the states are two multi-line texts whose lines belong together, so a cut has to
// fall at the same place in both. With a limit of 2 the third record is replaced by "..." in each.
void TestStepLines::resultsFollowTheLimit()
{
    ManualStep step;
    step.addBlockState({0.0f, false});
    step.addBlockState({0.512f, true});
    step.addBlockState({1.25f, false});

    OneStep all(step, 2, -1);
    QCOMPARE(all.number(), QVariant(3));
    QCOMPARE(all.index(0, 15).data().toString(), QStringLiteral("0.000\n0.512\n1.250"));
    // Mind the direction: a record with false reads "Вкл" and one with true reads "Откл".
    QCOMPARE(all.index(0, 16).data().toString(), QStringLiteral("Вкл\nОткл\nВкл"));
    QVERIFY(!all.index(1, 15).data().isValid());

    OneStep limited(step, 0, 2);
    QCOMPARE(limited.index(0, 15).data().toString(), QStringLiteral("0.000\n0.512\n..."));
    QCOMPARE(limited.index(0, 16).data().toString(), QStringLiteral("Вкл\nОткл\n..."));
}

namespace {

// A trip 0.100 s −0/+30 ms into the step, recorded at 0.103 s (sample 4944 at 48 kHz).
ManualStep assessedTrip()
{
    ManualStep step;
    step.currentARms = 2400;
    step.expectedChange = ExpectedChange::Trip;
    step.expectedTime = 0.1;
    step.tolerancePlus = 0.03;
    // The record at 0 gives the state the step begins with; the change to true after it is the
    // trip being judged.
    step.addBlockState({0.0f, false});
    // 4944 / 48000 = 0.103 s, 3 ms after the expected 0.1 s. The time is kept in single precision,
    // so it is close to 0.103 and not exact.
    step.addBlockState({float(4944 / 48000.0), true});
    return step;
}

} // namespace

void TestStepLines::assessmentCells()
{
    ManualStep step = assessedTrip();
    step.toleranceMinus = 0.005;
    step.tolerancePercent = 2.5;
    OneStep model(step, 0, -1);
    
    // Row 0: the change, its time, the tolerance before it, the percentage; row 1 the tolerance
    // after it. Times as the results show theirs.
    QCOMPARE(model.index(0, 25).data(), QVariant(QStringLiteral("Откл")));
    QCOMPARE(model.index(0, 26).data(), QVariant(QStringLiteral("0.100")));
    // The shown tolerance has a typographic minus, not the hyphen used in the verdict texts below.
    // The two look alike but do not compare equal.
    QCOMPARE(model.index(0, 27).data(), QVariant(QStringLiteral("−0.005")));
    QCOMPARE(model.index(1, 27).data(), QVariant(QStringLiteral("+0.030")));
    QCOMPARE(model.index(0, 28).data(), QVariant(2.5));
    QCOMPARE(model.index(0, 25).data(Qt::EditRole), QVariant(int(ExpectedChange::Trip)));
    QCOMPARE(model.index(1, 27).data(Qt::EditRole), QVariant(0.03));
    for (const auto& cell : Cells{{0, 25}, {0, 26}, {0, 27}, {1, 27}, {0, 28}})
        QVERIFY(model.flags(model.index(cell.first, cell.second)) & Qt::ItemIsEditable);

    const StepsModel::EditorRange change = model.editorRange(model.index(0, 25));
    QCOMPARE(change.choices, (QStringList{"—", "Откл", "Вкл", "нет изменения"}));
    // The values are the codes of ExpectedChange: 0 for no assessment, 1 for a trip, 2 for a
    // reset, 3 for no change. The tables below use these numbers.
    QCOMPARE(change.values, (QVariantList{0, 1, 2, 3}));
    const StepsModel::EditorRange time = model.editorRange(model.index(0, 26));
    QVERIFY(time.kind == StepsModel::Editor::Decimal);
    QCOMPARE(time.step, 0.001);
    QCOMPARE(model.editorRange(model.index(0, 28)).step, 0.1);

    // An expected absence of change has no time: its cells are empty and take nothing.
    model.step().expectedChange = ExpectedChange::NoChange;
    QCOMPARE(model.index(0, 25).data(), QVariant(QStringLiteral("нет изменения")));
    for (const auto& cell : Cells{{0, 26}, {0, 27}, {1, 27}, {0, 28}}) {
        const QModelIndex index = model.index(cell.first, cell.second);
        QVERIFY(!index.data().isValid());
        QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
        QVERIFY(model.editorRange(index).kind == StepsModel::Editor::None);
    }
    QCOMPARE(model.index(0, 25).data(), QVariant(QStringLiteral("нет изменения")));
}

void TestStepLines::assessmentEntries_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVector<double>>("stored"); // change, time, minus, plus, percent

    QTest::newRow("reset expected") << 0 << 25 << QVariant(2) << QVector<double>{2, 0.1, 0, 0.03, 0};
    // Turning the assessment off leaves its time and tolerances stored.
    QTest::newRow("no assessment") << 0 << 25 << QVariant(0) << QVector<double>{0, 0.1, 0, 0.03, 0};
    // 7 is no code of ExpectedChange, so the trip, code 1, stays. The edit still counts as
    // accepted: the test expects true and one edited signal for this row as well.
    QTest::newRow("a code that is none") << 0 << 25 << QVariant(7) << QVector<double>{1, 0.1, 0, 0.03, 0};
    QTest::newRow("nominal time") << 0 << 26 << QVariant(0.25) << QVector<double>{1, 0.25, 0, 0.03, 0};
    QTest::newRow("nominal time as text") << 0 << 26 << QVariant(QStringLiteral("0.3")) << QVector<double>{1, 0.3, 0, 0.03, 0};
    QTest::newRow("tolerance before") << 0 << 27 << QVariant(0.01) << QVector<double>{1, 0.1, 0.01, 0.03, 0};
    QTest::newRow("tolerance after") << 1 << 27 << QVariant(0.05) << QVector<double>{1, 0.1, 0, 0.05, 0};
    QTest::newRow("percentage") << 0 << 28 << QVariant(5) << QVector<double>{1, 0.1, 0, 0.03, 5};
    QTest::newRow("negative time is 0") << 0 << 26 << QVariant(-1.0) << QVector<double>{1, 0, 0, 0.03, 0};
    QTest::newRow("text that is no number is 0") << 1 << 27 << QVariant(QStringLiteral("x")) << QVector<double>{1, 0.1, 0, 0, 0};
}

void TestStepLines::assessmentEntries()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QVector<double>, stored);
    ManualStep step = assessedTrip();
    OneStep model(step, 0, -1);
    QSignalSpy edits(&model.steps, &StepsModel::edited);
    QVERIFY(model.setData(model.index(row, column), value));
    QCOMPARE((QVector<double>{double(model.step().expectedChange), model.step().expectedTime, model.step().toleranceMinus, model.step().tolerancePlus,
                              model.step().tolerancePercent}),
             stored);
    QCOMPARE(edits.count(), 1);
    // The records are no part of the assessment.
    QCOMPARE(model.step().blockStatesCount, 2);
}

void TestStepLines::verdictCell_data()
{
    QTest::addColumn<double>("nominal");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    // The verdict shows recorded minus nominal time. 103 - 100 = +3 ms lies within -0/+30 ms; for
    // a nominal 50 ms it is +53 ms, past the 30 allowed; for 200 ms it is -97 ms, with no
    // tolerance on that side.
    QTest::newRow("inside the band") << 0.1 << true << "✓ +3.0 мс" << QColor(198, 239, 206);
    QTest::newRow("late") << 0.05 << true << "✗ +53.0 мс" << QColor(255, 199, 206);
    QTest::newRow("early") << 0.2 << true << "✗ -97.0 мс" << QColor(255, 199, 206);
    // The same records as in the first row, but from a run that did not finish. They may be
    // incomplete, so there is no text, and the invalid QColor stands for no background.
    QTest::newRow("the run ended in the step") << 0.1 << false << "" << QColor();
}

void TestStepLines::verdictCell()
{
    QFETCH(double, nominal);
    QFETCH(bool, finished);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    ManualStep step = assessedTrip();
    step.expectedTime = nominal;
    OneStep model(step, 0, -1, finished);
    const QModelIndex verdict = model.index(0, 29);
    QCOMPARE(verdict.data().toString(), text);
    const QVariant background = verdict.data(Qt::BackgroundRole);
    QCOMPARE(background.isValid(), colour.isValid());
    if (colour.isValid())
        QCOMPARE(background.value<QBrush>().color(), colour);
    QVERIFY(!(model.flags(verdict) & Qt::ItemIsEditable));
    // The colour belongs to the verdict's own cell and does not spread to the line below.
    QVERIFY(!model.index(1, 29).data(Qt::BackgroundRole).isValid());
}

// The verdict is worked out from the stored records and the present assessment, so changing the
// assessment gives a new verdict without a new run. The three edits build on each other and keep
// their order.
void TestStepLines::editingTheAssessmentJudgesAgain()
{
    ManualStep step = assessedTrip();
    OneStep model(step, 0, -1);
    QCOMPARE(model.index(0, 29).data().toString(), QStringLiteral("✓ +3.0 мс"));

    // The nominal time moved to 0.300 s: the same records now fail, and the verdict cell is
    // reported changed with the time.
    QSignalSpy changed(&model.steps, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0, 26), 0.3));
    QCOMPARE(model.index(0, 29).data().toString(), QStringLiteral("✗ -197.0 мс"));
    QCOMPARE(model.index(0, 29).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 199, 206));
    bool verdictReported = false;
    for (const QList<QVariant>& args : changed) {
        const QModelIndex from = args.at(0).toModelIndex();
        const QModelIndex to = args.at(1).toModelIndex();
        verdictReported = verdictReported || (StepsModel::lineOf(from) == 0 && from.column() <= 29 && to.column() >= 29);
    }
    QVERIFY(verdictReported);

    // No change expected: the trip is the failure.
    QVERIFY(model.setData(model.index(0, 25), int(ExpectedChange::NoChange)));
    // With no change expected there is no nominal time to compare with, so the text names the
    // moment of the change instead of a difference.
    QCOMPARE(model.index(0, 29).data().toString(), QStringLiteral("✗ изменение в 0.103 с"));
    // No assessment: no verdict.
    QVERIFY(model.setData(model.index(0, 25), int(ExpectedChange::Unassessed)));
    QCOMPARE(model.index(0, 29).data().toString(), QString());
    QCOMPARE(model.index(0, 25).data().toString(), QString());
}

// Records describe what was played, so an edit that changes the played signal or its duration
// makes them void. What counts is the stored value and not the attempt to edit: entering 100 over
// 100 keeps them.
void TestStepLines::editsOfWhatPlaysRemoveTheResults_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("removed");

    // A step of 100 A with one harmonic of order 3 and two records.
    QTest::newRow("phase current") << 0 << 1 << QVariant(2000) << true;
    QTest::newRow("the same value again") << 0 << 1 << QVariant(100) << false;
    QTest::newRow("phase") << 1 << 2 << QVariant(-120) << true;
    // 0.7° is cut to 0°, the value already stored, so nothing that plays has changed.
    QTest::newRow("a phase that drops to the same degrees") << 1 << 1 << QVariant(0.7) << false;
    QTest::newRow("voltage in kV") << 0 << 7 << QVariant(10.5) << true;
    QTest::newRow("zero-sequence current") << 0 << 10 << QVariant(0.25) << true;
    QTest::newRow("frequency") << 0 << 11 << QVariant(60.0) << true;
    QTest::newRow("transition") << 0 << 12 << QVariant(1) << true;
    QTest::newRow("harmonics count") << 0 << 13 << QVariant(2) << true;
    QTest::newRow("duration") << 0 << 14 << QVariant(2.5) << true;
    QTest::newRow("harmonic order") << 2 << 11 << QVariant(5) << true;
    QTest::newRow("harmonic RMS") << 2 << 1 << QVariant(55) << true;
    QTest::newRow("a results cell takes nothing") << 0 << 15 << QVariant(QStringLiteral("1.000")) << false;
}

void TestStepLines::editsOfWhatPlaysRemoveTheResults()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(bool, removed);
    ManualStep step;
    step.currentARms = 100;
    Harmonic third;
    third.h = 3;
    third.currentARms = 10;
    step.addHarmonic(third);
    step.addBlockState({0.0f, false});
    step.addBlockState({0.103f, true});
    OneStep model(step, 0, -1);
    QSignalSpy changed(&model.steps, &QAbstractItemModel::dataChanged);
    // Whoever hears of the edit (the tests list's cell, a rebuild of the table) sees the step
    // as it now is.
    QList<int> seen;
    // Notes the number of records at the moment of the signal. Checking only after setData would
    // miss a model that sends edited first and removes the records later.
    connect(&model.steps, &StepsModel::edited, this, [&seen, &model] { seen << model.step().blockStatesCount; });

    // The return value is not checked because the row for the results cell is refused while the
    // others are accepted.
    model.setData(model.index(row, column), value);
    const int left = removed ? 0 : 2;
    QCOMPARE(model.step().blockStatesCount, left);
    for (int count : seen)
        QCOMPARE(count, left);
    bool resultsReported = false;
    for (const QList<QVariant>& args : changed) {
        const QModelIndex first = args.at(0).toModelIndex();
        const QModelIndex last = args.at(1).toModelIndex();
        // A range touches the two results columns when it begins no later than the last of them
        // and ends no earlier than the first.
        resultsReported = resultsReported
                          || (StepsModel::lineOf(first) == 0 && first.column() <= StepsModel::ColumnStates
                              && last.column() >= StepsModel::ColumnTimes);
    }
    QCOMPARE(resultsReported, removed);
    QCOMPARE(model.index(0, StepsModel::ColumnTimes).data().toString(),
             removed ? QString() : QStringLiteral("0.000\n0.103"));
}

// The mark is an extra last line in both results cells, a dash for the time and "Прерван" for the
// state. It comes from the test's record of where the run ended and not from the step's records,
// so removing those leaves the mark alone.
void TestStepLines::stepWhereARunEndedIsMarked()
{
    ManualStep step;
    step.addBlockState({0.0f, false});
    step.addBlockState({0.512f, true});
    OneStep marked(step, 1, -1, false, true);
    QCOMPARE(marked.index(0, 15).data().toString(), QStringLiteral("0.000\n0.512\n—"));
    QCOMPARE(marked.index(0, 16).data().toString(), QStringLiteral("Вкл\nОткл\nПрерван"));
    OneStep other(step, 0, -1);
    QCOMPARE(other.index(0, 16).data().toString(), QStringLiteral("Вкл\nОткл"));

    // Its results removed by an edit, the step still shows where the run ended.
    QVERIFY(marked.setData(marked.index(0, 1), 400));
    QCOMPARE(marked.index(0, 15).data().toString(), QStringLiteral("—"));
    QCOMPARE(marked.index(0, 16).data().toString(), QStringLiteral("Прерван"));
}

namespace {

// A trip at 4944 samples that the step ended on: it played 12504 samples of its 5 s.
ManualStep tripThatEnded()
{
    ManualStep step = assessedTrip();
    step.timeout = 5.0f;
    step.endOnContact = true;
    // 12504 / 48000 = 0.2605 s, shorter than the 5 s timeout and later than the trip at 0.103 s.
    // The tables below show it to the millisecond as 0.261.
    step.playedDuration = 12504 / 48000.0;
    return step;
}

// Tells whether a dataChanged signal caught so far covers the given line and column. The spy
// gathers signals over a whole test, so clear it before an edit that is to be checked by itself.
bool reported(const QSignalSpy& changed, int row, int column)
{
    for (const QList<QVariant>& args : changed) {
        const QModelIndex first = args.at(0).toModelIndex();
        const QModelIndex last = args.at(1).toModelIndex();
        if (StepsModel::lineOf(first) <= row && StepsModel::lineOf(last) >= row && first.column() <= column && last.column() >= column)
            return true;
    }
    return false;
}

} // namespace

// One step goes through marking, a delay, the loss of its expected change and its return, so each
// part relies on the state left by the one before.
void TestStepLines::endOnContactCells()
{
    ManualStep step = assessedTrip();
    OneStep model(step, 0, -1);
    // These indexes are kept across all the edits below. That works because no edit here changes
    // the number of harmonics, so no lines come or go.
    const QModelIndex mark = model.index(0, StepsModel::ColumnEndOnContact);
    const QModelIndex delay = model.index(0, StepsModel::ColumnTriggerDelay);

    // A step that expects a trip can be marked; until it is, it has no delay.
    QCOMPARE(mark.data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    // The mark is a check box and not an edited text, so the cell is checkable without being
    // editable.
    QCOMPARE(model.flags(mark), toolkitFlags(model, mark) | Qt::ItemIsUserCheckable);
    QVERIFY(!mark.data(Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(!delay.data().isValid());
    QVERIFY(!(model.flags(delay) & Qt::ItemIsEditable));
    QVERIFY(model.editorRange(delay).kind == StepsModel::Editor::None);

    // The check box a view shows sends a check state.
    QSignalSpy changed(&model.steps, &QAbstractItemModel::dataChanged);
    QSignalSpy edits(&model.steps, &StepsModel::edited);
    QVERIFY(model.setData(mark, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.step().endOnContact);
    QCOMPARE(edits.count(), 1);
    // Both cells change with one click: the mark itself, and the delay, which has a value only
    // while the mark is in force.
    QVERIFY(reported(changed, 0, StepsModel::ColumnEndOnContact));
    QVERIFY(reported(changed, 0, StepsModel::ColumnTriggerDelay));
    QCOMPARE(mark.data(Qt::CheckStateRole), QVariant(Qt::Checked));
    QCOMPARE(mark.data(Qt::EditRole), QVariant(true));
    QCOMPARE(delay.data(), QVariant(QStringLiteral("0.000")));
    QVERIFY(model.flags(delay) & Qt::ItemIsEditable);
    const StepsModel::EditorRange range = model.editorRange(delay);
    QVERIFY(range.kind == StepsModel::Editor::Decimal);
    QCOMPARE(range.minimum, 0.0);
    QCOMPARE(range.maximum, 100.0);
    QCOMPARE(range.step, 0.001);

    // Seconds to the millisecond, as typed; never negative.
    QVERIFY(model.setData(delay, QStringLiteral("0.3")));
    QCOMPARE(model.step().triggerDelay, 0.3);
    QCOMPARE(delay.data(), QVariant(QStringLiteral("0.300")));
    QCOMPARE(delay.data(Qt::EditRole), QVariant(0.3));
    QVERIFY(model.setData(delay, -1.5));
    QCOMPARE(model.step().triggerDelay, 0.0);
    QVERIFY(model.setData(delay, 0.025));
    // The delay has no check box. Taking this role would have stored 1 s over the 0.025.
    QVERIFY(!model.setData(delay, 1, Qt::CheckStateRole));
    QCOMPARE(model.step().triggerDelay, 0.025);

    // A step that no longer expects a trip or a reset has nothing to end on: the mark shows off
    // and is locked, but stays stored, and comes back with the expected change.
    changed.clear();
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnExpectedChange), int(ExpectedChange::NoChange)));
    QVERIFY(reported(changed, 0, StepsModel::ColumnEndOnContact));
    QCOMPARE(mark.data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    QVERIFY(!(model.flags(mark) & Qt::ItemIsEnabled));
    // While the mark is locked, its tool tip names the two expected changes that would unlock it.
    QVERIFY(mark.data(Qt::ToolTipRole).toString().contains(QStringLiteral("«Откл» или «Вкл»")));
    QVERIFY(!delay.data().isValid());
    QVERIFY(!(model.flags(delay) & Qt::ItemIsEditable));
    QVERIFY(model.step().endOnContact);
    QVERIFY(model.setData(model.index(0, StepsModel::ColumnExpectedChange), int(ExpectedChange::Reset)));
    QCOMPARE(mark.data(Qt::CheckStateRole), QVariant(Qt::Checked));
    QCOMPARE(delay.data(), QVariant(QStringLiteral("0.025")));

    // Unchecked as it is checked; an edit sends a bool or a number.
    QVERIFY(model.setData(mark, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!model.step().endOnContact);
    QVERIFY(model.setData(mark, true));
    QVERIFY(model.step().endOnContact);
    // Text is read as a number, so "0" unmarks the step although the string is not empty.
    QVERIFY(model.setData(mark, QStringLiteral("0")));
    QVERIFY(!model.step().endOnContact);
    // Rows below hold neither.
    QVERIFY(!model.setData(model.index(1, StepsModel::ColumnEndOnContact), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!model.setData(model.index(1, StepsModel::ColumnTriggerDelay), 0.5));
    QVERIFY(!model.index(1, StepsModel::ColumnEndOnContact).data(Qt::CheckStateRole).isValid());
}

void TestStepLines::endOnContactEdits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("removed");

    // A step that ended on its trip, with a delay of 0.1 s.
    QTest::newRow("unmarked") << int(StepsModel::ColumnEndOnContact) << QVariant(Qt::Unchecked)
                              << int(Qt::CheckStateRole) << true;
    // The mark is set already, so what would play stays the same and the results remain.
    QTest::newRow("marked again") << int(StepsModel::ColumnEndOnContact) << QVariant(Qt::Checked)
                                  << int(Qt::CheckStateRole) << false;
    QTest::newRow("another delay") << int(StepsModel::ColumnTriggerDelay) << QVariant(0.2) << int(Qt::EditRole) << true;
    QTest::newRow("the same delay") << int(StepsModel::ColumnTriggerDelay) << QVariant(0.1) << int(Qt::EditRole) << false;
    // It would end on the reset instead, or play its whole 5 s.
    QTest::newRow("expects the reset") << int(StepsModel::ColumnExpectedChange) << QVariant(int(ExpectedChange::Reset))
                                       << int(Qt::EditRole) << true;
    QTest::newRow("expects no change") << int(StepsModel::ColumnExpectedChange)
                                       << QVariant(int(ExpectedChange::NoChange)) << int(Qt::EditRole) << true;
    // The tolerance only affects how the trip is judged and not when the step ends, so the records
    // stay valid. For a marked step the expected change does decide the end, which is why the rows
    // above remove them; for an unmarked step the assessment entries test keeps the records
    // through the same edit.
    QTest::newRow("a wider tolerance") << int(StepsModel::ColumnTolerancePercent) << QVariant(10.0)
                                       << int(Qt::EditRole) << false;
}

void TestStepLines::endOnContactEdits()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(int, role);
    QFETCH(bool, removed);
    ManualStep step = tripThatEnded();
    step.triggerDelay = 0.1;
    OneStep model(step, 0, -1);
    QSignalSpy changed(&model.steps, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0, column), value, role));
    QCOMPARE(model.step().blockStatesCount, removed ? 0 : 2);
    // The played duration is a result like the records and has to go with them, or the step would
    // still tell when it ended without showing why.
    QCOMPARE(model.step().playedDuration, removed ? 0.0 : 12504 / 48000.0);
    QCOMPARE(reported(changed, 0, StepsModel::ColumnTimes), removed);
}

void TestStepLines::howAMarkedStepEndedFollowsItsResults_data()
{
    QTest::addColumn<ManualStep>("step");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("states");

    const ManualStep ended = tripThatEnded();
    QTest::newRow("ended on the trip") << ended << true << -1 << "0.000\n0.103\n0.261" << "Вкл\nОткл\nконец по БК";
    // The limit of 1 cuts the two records to one and "...", but the line telling how the step
    // ended is not counted and still follows.
    QTest::newRow("after the records shown") << ended << true << 1 << "0.000\n...\n0.261" << "Вкл\n...\nконец по БК";
    ManualStep limit = tripThatEnded();
    // The step plays 0.2 s out of 0.2 s and has only its opening record, so it ended by time and
    // not on the contact. The timeout is a float and the played time a double; the two are not
    // equal bit for bit, yet the end is still expected to read as the limit.
    limit.timeout = 0.2f;
    limit.clearResults();
    limit.addBlockState({0.0f, false});
    limit.playedDuration = 0.2;
    QTest::newRow("ran to its limit") << limit << true << -1 << "0.000\n0.200" << "Вкл\nконец по времени";
    // In an unfinished run the records may break off anywhere, so no end is claimed even though
    // the step has a played duration.
    QTest::newRow("stopped in it") << ended << false << -1 << "0.000\n0.103" << "Вкл\nОткл";
    ManualStep unmarked = ended;
    // Same records and played duration as the first row. Without the mark a step has one way to
    // end, so the extra line is left out.
    unmarked.endOnContact = false;
    QTest::newRow("not marked") << unmarked << true << -1 << "0.000\n0.103" << "Вкл\nОткл";
}

void TestStepLines::howAMarkedStepEndedFollowsItsResults()
{
    QFETCH(ManualStep, step);
    QFETCH(bool, finished);
    QFETCH(int, limit);
    QFETCH(QString, times);
    QFETCH(QString, states);
    OneStep model(step, 0, limit, finished);
    QCOMPARE(model.index(0, StepsModel::ColumnTimes).data().toString(), times);
    QCOMPARE(model.index(0, StepsModel::ColumnStates).data().toString(), states);
}

// Supplies main(), which creates the application object and runs the slots. The .moc include has
// to follow the class: a Q_OBJECT class defined in a .cpp file gets its generated code through
// that include, and the code needs the full class.
QTEST_MAIN(TestStepLines)
#include "tst_steplines.moc"
