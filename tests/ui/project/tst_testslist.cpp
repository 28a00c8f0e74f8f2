// The tests list without a window: its rows, the active test, new names, the changes of tests,
// and how the list follows the edits of the steps (StepEdits), on a list, a name field and a step
// table of their own.

#include "tests/ui/steptableprobe.h"
#include "ui/steps/stepedits.h"
#include "ui/steps/stepsview.h"
#include "ui/steps/steptable.h"
#include "ui/project/testslist.h"

#include "model/project.h"
#include "tests/common/pickupsearches.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Checks the rows, selection, naming and step-driven updates of a TestsList built on bare widgets.
// The helpers build tests of known size, and Fixture puts them into one Project that the list, the
// step table and StepEdits share by pointer. An edit therefore goes into the project first, and
// the checks then read the list's cells, the name field and the signal spies. The static functions
// of TestsList are fed from data tables and need no Fixture. The macro below lets a Test travel
// through QVariant, as the columns of those tables require.
Q_DECLARE_METATYPE(Test)

namespace {

ManualStep stepWith(qint32 currentA, int records)
{
    ManualStep step;
    step.currentARms = currentA;
    // Multiples of 0.25 are exact in a float, so the records carry no rounding error.
    for (int k = 0; k < records; ++k)
        step.addBlockState({0.25f * static_cast<float>(k), k % 2 == 0});
    return step;
}

// The steps get 100, 200, 300 A and so on, which lets a check tell them apart: step(1) holds 200
// A. With 0 steps nothing is added and the test stays without a signal.
Test manualTest(const QByteArray& name, int steps, int records = 0)
{
    Test test(name);
    for (int i = 0; i < steps; ++i)
        test.addStep(stepWith(100 * (i + 1), records));
    return test;
}

// Unlike the records of stepWith, these lie 0.5 apart and their flag stays true. An empty fileName
// still gives a COMTRADE test, just one with nothing to play.
Test comtradeTest(const QByteArray& name, const QByteArray& fileName, int records = 0)
{
    ComtradeSignal signal;
    signal.fileName = fileName;
    for (int k = 0; k < records; ++k)
        signal.addBlockState({0.5f * static_cast<float>(k), true});
    Test test(name);
    test.setComtrade(signal);
    return test;
}

// The widgets the window gives the list, shown as the window shows them.
struct Fixture {
    // The defaults give an empty project with no active test. The spies and helper objects are
    // members and so exist before this body runs; what happens below is already counted by the
    // spies.
    explicit Fixture(std::vector<Test> tests = {}, int active = -1)
    {
        // The project is filled through the pointer's target, not through the list, so nothing
        // shows until refill() at the end.
        project.tests = std::move(tests);
        project.activeTestIndex = active;
        // A layout built on host makes host the parent of each widget added to it. That is what
        // deletes the three widgets the fixture holds by raw pointer.
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(list);
        layout->addWidget(nameField);
        layout->addWidget(stepsView);
        host.show();
        // Attached before the first refill, so that filling the rows is watched too. In QtTest
        // mode a breach of the model rules fails the running test instead of only being logged.
        listTester = std::make_unique<QAbstractItemModelTester>(list->model(),
                                                                QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Linked before any step is edited; the tests that edit steps expect the list row to have
        // changed by the time the call returns.
        testsList.followStepEdits(&stepEdits);
        // This first refill selects the active row, and the spy sees it: refillShowsTheActiveTest
        // expects one testSelected and no modified from here.
        testsList.refill();
    }

    // As the window's step actions do: a signal added to a project without tests goes into a
    // new test.
    void addManualStep()
    {
        // Must come first, so that there is a test to take the step. If tests exist it adds none:
        // a second call of addManualStep leaves one test with two steps.
        testsList.addTestIfNone();
        stepEdits.addManualStep();
    }
    void addComtradeSignal()
    {
        // The same order as in addManualStep. When the active test already holds manual steps, it
        // stays manual.
        testsList.addTestIfNone();
        stepEdits.addComtradeSignal();
    }

    // Reads the cells as they are shown, so a list that was not refreshed after an edit is caught.
    // A cell without an item gives an empty text, which fails the comparison instead of
    // dereferencing null.
    QStringList row(int r) const
    {
        QStringList texts;
        for (int column = 0; column < list->columnCount(); ++column)
            texts << (list->item(r, column) ? list->item(r, column)->text() : QString());
        return texts;
    }
    // Gives -1 when nothing is selected, the same value activeTestIndex uses for no active test,
    // so the two can be compared with the same number.
    int selectedRow() const
    {
        const QModelIndexList selected = list->selectionModel()->selectedRows();
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    // The project keeps names as UTF-8 bytes; they are decoded here to compare a whole list with
    // string literals.
    QStringList names() const
    {
        QStringList result;
        for (const Test& test : project.tests)
            result << QString::fromUtf8(test.name);
        return result;
    }

    // The order of these members matters. Each is built from those above it, and destruction runs
    // backwards: the tester, spies and helpers go first, then host deletes the widgets, and the
    // project they point into goes last.
    Project project;
    QWidget host;
    QTableWidget* list = new QTableWidget;
    QLineEdit* nameField = new QLineEdit;
    StepsView* stepsView = new StepsView;
    StepTable steps{stepsView, &project};
    StepTableProbe probe{stepsView};
    // Lets the tests write f.table-> in the same way as f.list->.
    StepTableProbe* table = &probe;
    TestsList testsList{list, nameField, &project, &steps};
    StepEdits stepEdits{&project, &steps};
    // Built before the constructor body, so the counts start from zero ahead of the first refill.
    QSignalSpy modified{&testsList, &TestsList::modified};
    QSignalSpy selected{&testsList, &TestsList::testSelected};
    // Filled in the constructor body, once the list is in place. As the last member it is
    // destroyed first, while the list's model still exists.
    std::unique_ptr<QAbstractItemModelTester> listTester;
};

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row of
// that table. Every test that needs widgets builds its own Fixture, so none depends on what
// another left behind.
class TestTestsList : public QObject {
    Q_OBJECT

private slots:
    void rowTexts_data();
    void rowTexts();
    void resultsToolTipTellsHowMarkedStepsEnded();
    void resultsToolTipOfASearchTellsWhatItFound();
    void activeRowAfterRefill_data();
    void activeRowAfterRefill();
    void actionsFor_data();
    void actionsFor();
    void refillShowsTheActiveTest();
    void addCopyAndRemoveTests();
    void removingTheLastRowKeepsARowActive();
    void selectionMarksOnlyAfterAChange();
    void renameRebuildsTheList();
    void removeAllAndClear();
    void stepsAddedCopiedAndRemoved();
    void newStepsGoOnFromTheStepBefore();
    void comtradeSignalAddedAndRemoved();
    void resetShowsAtOnce();
    void valueEditsFollowInTheSignalColumn();
    void editedResultsGoAtOnceFromTheList();
    void assessmentEditsFollowInTheResultsColumn();
};

// The texts are the five cells of a row: number, name, kind of signal, whether there is something
// to play, and results. The number is the row plus one, so row 4 must read "5".
void TestTestsList::rowTexts_data()
{
    QTest::addColumn<Test>("test");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("manual with results")
        << manualTest("Перегрузка", 2, 1) << 0
        << QStringList{"1", "Перегрузка", "Заданная вручную последовательность", "+", "Есть"};
    QTest::newRow("no steps") << manualTest("Пусто", 0) << 4
                                          << QStringList{"5", "Пусто", "Не задан", "-", "Нет"};
    // A default step makes the test manual, but with no values there is nothing to play: the kind
    // is given and the signal cell still says "-".
    Test silent("Тишина");
    silent.addStep();
    QTest::newRow("manual step without values")
        << silent << 1 << QStringList{"2", "Тишина", "Заданная вручную последовательность", "-", "Нет"};
    QTest::newRow("recording with results") << comtradeTest("Запись", "rec.cfg", 2) << 2
                                            << QStringList{"3", "Запись", "Сигналы из comtrade файла", "+", "Есть"};
    // The kind comes from the signal being set, the "-" from its empty file name.
    QTest::newRow("recording without a file") << comtradeTest("Без файла", QByteArray()) << 0
                                              << QStringList{"1", "Без файла", "Сигналы из comtrade файла", "-", "Нет"};

    // With an assessment the results cell gives the verdict: a step expecting no change, whose
    // contact did not change, passes; one that expects a trip 0.1 s in fails without it.
    Test passed = manualTest("Оценён", 2, 1);
    // Only the first step is assessed. The second expects nothing and must not keep the test from
    // passing.
    passed.step(0)->expectedChange = ExpectedChange::NoChange;
    QTest::newRow("every assessed step passed")
        << passed << 0 << QStringList{"1", "Оценён", "Заданная вручную последовательность", "+", "Пройден"};
    // Copied from the passing test, so its first step still passes and the second fails: one
    // failed step decides the verdict.
    Test failed = passed;
    failed.step(1)->expectedChange = ExpectedChange::Trip;
    failed.step(1)->expectedTime = 0.1;
    QTest::newRow("a step failed")
        << failed << 0 << QStringList{"1", "Оценён", "Заданная вручную последовательность", "+", "Не пройден"};
    // Starts from the passing test, not the failed one, to show that an interruption outweighs a
    // pass in the results cell.
    Test stopped = passed;
    stopped.markInterrupted(1);
    QTest::newRow("the run ended early")
        << stopped << 0 << QStringList{"1", "Оценён", "Заданная вручную последовательность", "+", "Прерван"};
}

void TestTestsList::resultsToolTipOfASearchTellsWhatItFound()
{
    PickupSearch search = overcurrentSearch();
    Test test(QByteArray("search"));
    test.setSearch(search);
    // A search with no results yet has no tooltip at all, rather than lines saying that nothing
    // was found.
    QCOMPARE(TestsList::resultsToolTip(test), QString());
    test.search()->results.pickup = 1010;
    test.search()->results.dropOff = 950;
    // 950 / 1010 = 0.9406.
    QCOMPARE(TestsList::resultsToolTip(test),
             QStringLiteral("Срабатывание: 1010 А\nВозврат: 950 А\nКоэффициент возврата: 0.941"));
    // The earlier values must go first, or the pickup of 1010 would still be there and the "not
    // found" texts could not appear.
    test.search()->results = SearchResults();
    test.search()->results.lastRampLevel = 1100;
    // With the ramp ended and no pickup, the tooltip gains a third line that names the last level,
    // here 1100 A.
    test.search()->results.rampEnded = true;
    QCOMPARE(TestsList::resultsToolTip(test),
             QStringLiteral("Срабатывание: не найдено\nВозврат: не найдено\nНет срабатывания до конечного значения 1100 А"));
}

void TestTestsList::resultsToolTipTellsHowMarkedStepsEnded()
{
    // An auto-reclose played through: both faults ended on their trips, 0.240 s and 0.2605 s
    // in; the dead time between them is not marked.
    Test test = manualTest("АПВ", 3, 2);
    // Only steps 0 and 2 are marked. Step 1 keeps its default settings and must give no line, so
    // the tooltip goes from step 1 straight to step 3 in its own numbering from one.
    for (quint16 i : {quint16(0), quint16(2)}) {
        ManualStep& fault = *test.step(i);
        // The limit the played time is held against: 0.24 is below 2.0, so the contact ended the
        // step; a played time of 2.0 means that the time ran out.
        fault.timeout = 2.0f;
        fault.expectedChange = ExpectedChange::Trip;
        fault.endOnContact = true;
    }
    test.step(0)->playedDuration = 0.24;
    // Shown with three decimals, 0.2605 becomes 0.261.
    test.step(2)->playedDuration = 0.2605;
    QCOMPARE(TestsList::resultsToolTip(test), QStringLiteral("Шаг 1: конец по БК через 0.240 с\nШаг 3: конец по БК через 0.261 с"));
    // A limit reached tells as much.
    test.step(2)->playedDuration = 2.0;
    // value(1) picks the second line and gives an empty text if there is none, so a missing line
    // fails the comparison instead of reading past the end.
    QCOMPARE(TestsList::resultsToolTip(test).split(QLatin1Char('\n')).value(1), QStringLiteral("Шаг 3: конец по времени через 2.000 с"));
    // A run stopped in the last step: that step tells nothing.
    test.markInterrupted(2);
    // The played time of step 3 is still set; the interruption alone takes its line away, while
    // step 1 keeps its own.
    QCOMPARE(TestsList::resultsToolTip(test), QStringLiteral("Шаг 1: конец по БК через 0.240 с"));
    // Nothing marked, nothing to tell.
    QCOMPARE(TestsList::resultsToolTip(manualTest("МТЗ", 2, 1)), QString());
}

void TestTestsList::rowTexts()
{
    QFETCH(Test, test);
    QFETCH(int, row);
    QFETCH(QStringList, texts);
    QCOMPARE(TestsList::rowTexts(test, row), texts);
}

// The count is the number of tests left after the refill. A remembered row below it stays; a row
// equal to it was the last one and moves up by one, so 3 of 3 gives 2 and 0 of 0 gives -1.
// Anything further out, such as 7 of 3, gives no active row.
void TestTestsList::activeRowAfterRefill_data()
{
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");

    QTest::newRow("still there") << 1 << 3 << 1;
    QTest::newRow("first") << 0 << 3 << 0;
    QTest::newRow("the last one went") << 3 << 3 << 2;
    QTest::newRow("the only one went") << 0 << 0 << -1;
    QTest::newRow("none active") << -1 << 3 << -1;
    QTest::newRow("far beyond the end") << 7 << 3 << -1;
}

void TestTestsList::activeRowAfterRefill()
{
    QFETCH(int, remembered);
    QFETCH(int, count);
    QFETCH(int, active);
    QCOMPARE(TestsList::activeRowAfterRefill(remembered, count), active);
}

// A test without a signal may take either kind. Once it has one, the other kind can no longer be
// added, and steps are copied or removed for manual tests only.
void TestTestsList::actionsFor_data()
{
    QTest::addColumn<Test>("test");
    QTest::addColumn<bool>("stepManualAdd");
    QTest::addColumn<bool>("stepCopyRemove");
    QTest::addColumn<bool>("comtradeAdd");
    QTest::addColumn<bool>("comtradeEdit");

    QTest::newRow("no signal") << Test("n") << true << false << true << false;
    QTest::newRow("manual") << manualTest("m", 1) << true << true << false << false;
    QTest::newRow("COMTRADE") << comtradeTest("c", "rec.cfg") << false << false << false << true;
}

void TestTestsList::actionsFor()
{
    QFETCH(Test, test);
    QFETCH(bool, stepManualAdd);
    QFETCH(bool, stepCopyRemove);
    QFETCH(bool, comtradeAdd);
    QFETCH(bool, comtradeEdit);
    const TestsList::Actions actions = TestsList::actionsFor(&test);
    QCOMPARE(actions.stepManualAdd, stepManualAdd);
    QCOMPARE(actions.stepCopyRemove, stepCopyRemove);
    QCOMPARE(actions.comtradeAdd, comtradeAdd);
    QCOMPARE(actions.comtradeEdit, comtradeEdit);

    // Without a test the pointer is null, and every action is off.
    const TestsList::Actions none = TestsList::actionsFor(nullptr);
    QVERIFY(!none.stepManualAdd && !none.stepCopyRemove && !none.comtradeAdd && !none.comtradeEdit);
}

void TestTestsList::refillShowsTheActiveTest()
{
    // The active test has 3 steps and its neighbour 1, so the row count of the step table shows
    // which test it was filled from.
    Fixture f({manualTest("A", 1), manualTest("B", 3), comtradeTest("C", "rec.cfg")}, 1);
    QCOMPARE(f.list->rowCount(), 3);
    QCOMPARE(f.selectedRow(), 1);
    QCOMPARE(f.nameField->text(), QStringLiteral("B"));
    QVERIFY(f.nameField->isEnabled());
    QCOMPARE(f.table->rowCount(), 3);
    QCOMPARE(f.selected.count(), 1);
    // Showing the project as it was opened is no change of it.
    QCOMPARE(f.modified.count(), 0);
    // Every column but the name is centred.
    for (int column : {0, 2, 3, 4})
        QCOMPARE(f.list->item(0, column)->textAlignment(), int(Qt::AlignCenter));
    // Names are changed in the name field, not in the cell.
    QVERIFY(!(f.list->item(0, 1)->flags() & Qt::ItemIsEditable));

    Fixture empty;
    QCOMPARE(empty.list->rowCount(), 0);
    QVERIFY(!empty.nameField->isEnabled());
    QCOMPARE(empty.project.activeTestIndex, -1);
}

// Follows the numbering of new names through adding, copying and removing: the lowest free number
// is taken, and a copy is named like a new test rather than after its original.
void TestTestsList::addCopyAndRemoveTests()
{
    Fixture f;
    for (int i = 0; i < 3; ++i)
        f.testsList.addTest();
    QCOMPARE(f.names(), (QStringList{"Новый тест 1", "Новый тест 2", "Новый тест 3"}));
    QCOMPARE(f.project.activeTestIndex, 2);
    QCOMPARE(f.row(2), (QStringList{"3", "Новый тест 3", "Не задан", "-", "Нет"}));
    // A lower bound, as moving the selection to the new test may mark the project as well.
    QVERIFY(f.modified.count() >= 3);

    // The third test is active, so the step goes there, and the copy made next must carry that
    // step.
    f.addManualStep();
    f.testsList.copySelectedTest();
    QCOMPARE(f.project.tests.size(), size_t(4));
    QCOMPARE(f.project.tests[3].name, QByteArray("Новый тест 4"));
    QCOMPARE(f.project.tests[3].stepCount(), quint16(1));
    QCOMPARE(f.project.activeTestIndex, 3);

    // The first test goes; its number is free again for the next new test.
    f.list->selectRow(0);
    f.testsList.removeSelectedTest();
    QCOMPARE(f.names(), (QStringList{"Новый тест 2", "Новый тест 3", "Новый тест 4"}));
    // Row 0 stays active although its test went: "Новый тест 2" has moved up into it.
    QCOMPARE(f.project.activeTestIndex, 0);
    f.testsList.addTest();
    QCOMPARE(f.project.tests.back().name, QByteArray("Новый тест 1"));
}

void TestTestsList::removingTheLastRowKeepsARowActive()
{
    Fixture f({manualTest("A", 1), manualTest("B", 2), manualTest("C", 3)}, 2);
    // Row 2 was active and 2 tests remain, so activeRowAfterRefill moves it to row 1.
    f.testsList.removeSelectedTest();
    QCOMPARE(f.project.activeTestIndex, 1);
    QCOMPARE(f.selectedRow(), 1);
    QCOMPARE(f.nameField->text(), QStringLiteral("B"));
    QCOMPARE(f.table->rowCount(), 2);

    // The row number stays: the test after the removed one becomes active.
    f.list->selectRow(0);
    f.testsList.removeSelectedTest();
    QCOMPARE(f.nameField->text(), QStringLiteral("B"));
    QCOMPARE(f.project.activeTestIndex, 0);
}

void TestTestsList::selectionMarksOnlyAfterAChange()
{
    Fixture f({manualTest("A", 1), manualTest("B", 1)}, 0);
    QCOMPARE(f.modified.count(), 0);
    f.list->selectRow(1);
    QCOMPARE(f.modified.count(), 1);
    QCOMPARE(f.project.activeTestIndex, 1);
    QCOMPARE(f.nameField->text(), QStringLiteral("B"));

    // Once changed, every selection marks the project again, until a project is opened.
    f.list->selectRow(0);
    QCOMPARE(f.modified.count(), 2);
    f.testsList.forgetChanges();
    // Row 0 is selected already; without clearing first, selecting it again would be no change of
    // the selection and would prove nothing.
    f.list->clearSelection();
    f.list->selectRow(0);
    QCOMPARE(f.modified.count(), 2);
}

void TestTestsList::renameRebuildsTheList()
{
    Fixture f({manualTest("A", 1), manualTest("B", 1)}, 1);
    // setText alone does not finish an edit in a QLineEdit; the Return key does, and that is what
    // starts the rename.
    f.nameField->setText(QStringLiteral("Дифференциальная"));
    QTest::keyClick(f.nameField, Qt::Key_Return);
    QCOMPARE(f.project.tests[1].name, QByteArray("Дифференциальная"));
    QCOMPARE(f.row(1)[1], QStringLiteral("Дифференциальная"));
    QCOMPARE(f.selectedRow(), 1);
    QVERIFY(f.modified.count() >= 1);
}

void TestTestsList::removeAllAndClear()
{
    Fixture f({manualTest("A", 2), comtradeTest("C", "rec.cfg")}, 1);
    // Takes away the signal only: the test keeps its place and name.
    f.testsList.clearActiveTest();
    QCOMPARE(f.project.tests[1].type(), TestType::None);
    QCOMPARE(f.project.tests[1].name, QByteArray("C"));
    QCOMPARE(f.row(1)[2], QStringLiteral("Не задан"));
    QCOMPARE(f.table->rowCount(), 0);
    QCOMPARE(f.modified.count(), 1);

    // A pickup search is cleared the same way.
    Test search(QByteArray("S"));
    search.setSearch(overcurrentSearch());
    f.project.tests.push_back(search);
    f.project.activeTestIndex = 2;
    // The search was put into the project behind the list's back, so the list has to be filled
    // again before it can show or clear it.
    f.testsList.refill();
    QCOMPARE(f.row(2)[2], QStringLiteral("Поиск уставки"));
    f.testsList.clearActiveTest();
    QCOMPARE(f.project.tests[2].type(), TestType::None);
    QCOMPARE(f.row(2)[2], QStringLiteral("Не задан"));

    f.testsList.removeAllTests();
    QVERIFY(f.project.tests.empty());
    QCOMPARE(f.project.activeTestIndex, -1);
    QCOMPARE(f.list->rowCount(), 0);
    QVERIFY(f.nameField->text().isEmpty());
    QVERIFY(!f.nameField->isEnabled());
    QCOMPARE(f.table->rowCount(), 0);
}

// The first step of a test starts from the line's nominal values (10 kV: 5773.50 V kept as
// 5.77 kV, 300 A in phase), the next from the step before, wherever it is inserted.
void TestTestsList::newStepsGoOnFromTheStepBefore()
{
    Fixture f;
    TestObject object;
    object.nominalCurrent = 300.0;
    object.nominalVoltage = 10.0;
    // Set before the first step is added, because the nominal values are taken when the step is
    // made.
    f.project.testObject = object;
    f.addManualStep();
    // This reference stays good because only steps are added below; a second test could make the
    // vector move its elements.
    const Test& test = f.project.tests[0];
    QCOMPARE(test.step(0)->currentARms, 300);
    QCOMPARE(test.step(0)->currentCPhase, qint16(120));
    QCOMPARE(test.step(0)->voltageBRms, 5770);
    QCOMPARE(test.step(0)->voltageBPhase, qint16(-120));

    // 40 differs from the nominal 300, so the next step shows whether it was taken from this one.
    f.project.tests[0].step(0)->currentBRms = 40;
    f.addManualStep();
    QCOMPARE(test.stepCount(), quint16(2));
    QCOMPARE(test.step(1)->currentBRms, 40);
    QCOMPARE(test.step(1)->voltageBRms, 5770);

    f.project.tests[0].step(1)->currentBRms = 55;
    f.table->selectRow(1);
    // The new step lands at index 1 and takes 40 from step 0, not 55 from the selected step, which
    // moves to index 2.
    f.stepEdits.insertStepAboveSelected();
    QCOMPARE(test.stepCount(), quint16(3));
    QCOMPARE(test.step(1)->currentBRms, 40);
    QCOMPARE(test.step(2)->currentBRms, 55);

    // Above the first step none is before it: the nominal values again.
    f.table->selectRow(0);
    f.stepEdits.insertStepAboveSelected();
    QCOMPARE(test.step(0)->currentBRms, 300);
}

void TestTestsList::stepsAddedCopiedAndRemoved()
{
    Fixture f;
    f.addManualStep();
    QCOMPARE(f.names(), QStringList{"Новый тест 1"});
    QCOMPARE(f.project.tests[0].type(), TestType::Manual);
    QCOMPARE(f.row(0), (QStringList{"1", "Новый тест 1", "Заданная вручную последовательность", "-", "Нет"}));
    QCOMPARE(f.table->rowCount(), 1);

    // Marks the original, so that the copy at index 1 can be recognised by its 40 A.
    f.project.tests[0].step(0)->currentBRms = 40;
    f.table->selectRow(0);
    f.stepEdits.copySelectedSteps();
    QCOMPARE(f.project.tests[0].stepCount(), quint16(2));
    QCOMPARE(f.project.tests[0].step(1)->currentBRms, 40);
    QCOMPARE(f.table->rowCount(), 2);

    f.table->selectRow(0);
    f.stepEdits.removeSelectedSteps();
    QCOMPARE(f.project.tests[0].stepCount(), quint16(1));
    f.table->selectRow(0);
    f.stepEdits.removeSelectedSteps();
    // With its last step gone the test has no signal again; it does not stay a manual test of zero
    // steps.
    QCOMPARE(f.project.tests[0].type(), TestType::None);
    QCOMPARE(f.row(0)[2], QStringLiteral("Не задан"));
    QCOMPARE(f.table->rowCount(), 0);
}

void TestTestsList::comtradeSignalAddedAndRemoved()
{
    Fixture f({manualTest("M", 1), Test("N")}, 1);
    f.addComtradeSignal();
    QCOMPARE(f.project.tests[1].type(), TestType::Comtrade);
    QCOMPARE(f.row(1)[2], QStringLiteral("Сигналы из comtrade файла"));
    QCOMPARE(f.table->columnCount(), 4);

    // A manual test gets no COMTRADE signal.
    f.list->selectRow(0);
    // The active test is manual now, so the call must leave it as it is.
    f.addComtradeSignal();
    QCOMPARE(f.project.tests[0].type(), TestType::Manual);

    // "Удалить воздействие" on a COMTRADE test needs no selected cell.
    f.list->selectRow(1);
    f.table->clearSelection();
    f.stepEdits.removeSelectedSteps();
    QCOMPARE(f.project.tests[1].type(), TestType::None);
    QCOMPARE(f.row(1)[2], QStringLiteral("Не задан"));
}

void TestTestsList::resetShowsAtOnce()
{
    Fixture f({manualTest("A", 2, 3)}, 0);
    QCOMPARE(f.row(0)[4], QStringLiteral("Есть"));
    // Clears the records and keeps the steps, so the step table still has its 2 rows below.
    f.testsList.resetResults(0);
    QCOMPARE(f.project.tests[0].step(1)->blockStatesCount, 0);
    QCOMPARE(f.row(0)[4], QStringLiteral("Нет"));
    QCOMPARE(f.modified.count(), 1);
    QCOMPARE(f.table->rowCount(), 2);
}

void TestTestsList::valueEditsFollowInTheSignalColumn()
{
    Test silent("S");
    silent.addStep();
    Fixture f({silent}, 0);
    QCOMPARE(f.row(0)[3], QStringLiteral("-"));
    auto* view = f.table->step(0);
    QVERIFY(view);
    // Setting the model's data with the edit role takes the same way as a value typed into the
    // cell.
    QVERIFY(view->model()->setData(view->model()->index(0, 2), 150, Qt::EditRole));
    QCOMPARE(f.row(0)[3], QStringLiteral("+"));
    QCOMPARE(f.table->rowCount(), 1);

    // A harmonics count adds the step's lines.
    QVERIFY(view->model()->setData(view->model()->index(0, 13), 2, Qt::EditRole));
    QCOMPARE(view->model()->rowCount(), 4);
}

void TestTestsList::editedResultsGoAtOnceFromTheList()
{
    Fixture f({manualTest("A", 2, 2), manualTest("B", 1, 2)}, 0);
    QCOMPARE(f.row(0)[4], QStringLiteral("Есть"));
    // Step 1 was built with 200 A, which the two edits below repeat and then change.
    auto* view = f.table->step(1);
    QVERIFY(view);
    // 200 A typed again changes nothing that plays.
    QVERIFY(view->model()->setData(view->model()->index(0, 1), 200, Qt::EditRole));
    QCOMPARE(f.row(0)[4], QStringLiteral("Есть"));
    // 2000 A: the records were measured at 200 A.
    QVERIFY(view->model()->setData(view->model()->index(0, 1), 2000, Qt::EditRole));
    QCOMPARE(f.project.tests[0].step(1)->blockStatesCount, 0);
    QCOMPARE(f.project.tests[0].step(0)->blockStatesCount, 2);
    // Step 0 keeps its 2 records, yet the cell says there are none: a manual test counts as having
    // results only when no step lacks them.
    QCOMPARE(f.row(0)[4], QStringLiteral("Нет"));
    QCOMPARE(f.row(1)[4], QStringLiteral("Есть"));
    QCOMPARE(f.table->rowCount(), 2);
}

void TestTestsList::assessmentEditsFollowInTheResultsColumn()
{
    // One record per step, the contact never changed: an expected trip fails, no change passes.
    Fixture f({manualTest("A", 2, 1)}, 0);
    QCOMPARE(f.row(0)[4], QStringLiteral("Есть"));
    auto* view = f.table->step(1);
    QVERIFY(view);
    // Watches for a rebuild of the step table. Changing the expectation alone must cause none, so
    // the count has to stay 0.
    const QSignalSpy resets(static_cast<QAbstractItemModel*>(f.table->model()), &QAbstractItemModel::modelReset);
    QVERIFY(view->model()->setData(view->model()->index(0, 25), int(ExpectedChange::Trip), Qt::EditRole));
    QCOMPARE(f.row(0)[4], QStringLiteral("Не пройден"));
    QVERIFY(view->model()->setData(view->model()->index(0, 25), int(ExpectedChange::NoChange), Qt::EditRole));
    QCOMPARE(f.row(0)[4], QStringLiteral("Пройден"));
    // Judged again, not measured again: the records stay, and the table is not rebuilt.
    QCOMPARE(f.project.tests[0].step(1)->blockStatesCount, 1);
    QCOMPARE(resets.count(), 0);
    // With no assessed step left there is no verdict, and the cell falls back to saying that
    // results exist.
    QVERIFY(view->model()->setData(view->model()->index(0, 25), int(ExpectedChange::Unassessed), Qt::EditRole));
    QCOMPARE(f.row(0)[4], QStringLiteral("Есть"));
}

// Supplies a main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source rather than in a header.
QTEST_MAIN(TestTestsList)
#include "tst_testslist.moc"
