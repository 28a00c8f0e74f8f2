// The tests list and the handlers of the test and step actions, worked through the window.

#include "tests/ui/windowfixture.h"

#include "ui/steps/stepsmodel.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace WindowSamples;

// Drives the tests list through a whole window, from its menu actions and buttons to the project
// behind them. A test usually stores a project with rememberProject, opens the window on it,
// triggers an action, and compares the project, the list rows, the step table and the modified
// mark. The order matters: the project is stored before open(), and the answer to a question is
// queued before the action that asks it. The macro below lets a ManualStep be a column of the
// listTexts table.
Q_DECLARE_METATYPE(ManualStep)

namespace {

// Names in project order, decoded from the UTF-8 bytes the project keeps, so that one comparison
// covers count, order and spelling.
QStringList testNames(const Project& project)
{
    QStringList names;
    for (const Test& test : project.tests)
        names << QString::fromUtf8(test.name);
    return names;
}

// Gives -1 for no selection, to be compared directly with activeTestIndex.
int selectedRow(const QTableWidget* table)
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

// Every test opens a window of its own, so the modified mark, the undo history and the queued
// answers start afresh each time.
class TestTestsListWindow : public QObject {
    Q_OBJECT

private slots:
    void removingATestAsksFirst_data();
    void removingATestAsksFirst();
    void newTestNames_data();
    void newTestNames();
    void namesCountAndReuse();
    void copyKeepsSignalAndResults();
    void removalKeepsActiveRow_data();
    void removalKeepsActiveRow();
    void deleteAll();
    void renameMarksModified();
    void renameWhileStepTableHasCurrentCell();
    void listTexts_data();
    void listTexts();
    void actionsFollowSelectedType_data();
    void actionsFollowSelectedType();
    void selectingAnotherTestMarksModified();
    void addStepOnEmptyProject();
    void copyAndRemoveSteps();
    void removingLastStep();
    void clearTest();
    void resetResults();
    void comtradeSignalAddedAndRemoved();
    void runWithoutMasterDoesNothing();
    void longNamesAreShownWhole();
    void undoRemovalBringsTestBackWithResults();
    void undoAndRedoCellEdit();
};

// Each row gives the names already in the project and the name the next test must get: the prefix
// with the lowest number that is not taken.
void TestTestsListWindow::newTestNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("added");

    QTest::newRow("empty project") << QStringList() << "Новый тест 1";
    QTest::newRow("numbers taken in order") << QStringList{"Новый тест 1", "Новый тест 2", "Новый тест 3"}
                                            << "Новый тест 4";
    // 2 and 3 are taken but 1 is free, so the gap at the front is used rather than the number
    // after the highest.
    QTest::newRow("first number free") << QStringList{"Новый тест 2", "Новый тест 3"} << "Новый тест 1";
    // The name "7" has no prefix and still takes its number. If it did not count, 7 would follow
    // the six prefixed names; as it does, the answer is 8.
    QTest::newRow("a bare number counts")
        << QStringList{"Новый тест 1", "Новый тест 2", "Новый тест 3", "Новый тест 4", "Новый тест 5",
                       "Новый тест 6", "7"}
        << "Новый тест 8";
    // The prefix may stand inside a longer name: what follows it is 1, so 1 is taken and 2 comes
    // next.
    QTest::newRow("number after the last prefix") << QStringList{"Мой Новый тест 1"} << "Новый тест 2";
    // Neither name ends in a number, so nothing is taken.
    QTest::newRow("text is no number") << QStringList{"Новый тест первый", "Защита"} << "Новый тест 1";
}

void TestTestsListWindow::newTestNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, added);

    WindowFixture fixture;
    std::vector<Test> tests;
    for (const QString& name : existing)
        tests.emplace_back(name.toUtf8());
    // If storing the project failed, the test stops here instead of running on a window without
    // these names.
    QVERIFY(!fixture.rememberProject(project("p", tests)).isEmpty());
    MainWindow& window = fixture.open();
    fixture.action("actionTestAdd")->trigger();
    // A new test goes to the end, so back() is the one just added whatever the existing names
    // were.
    QCOMPARE(QString::fromUtf8(window.currentProject().tests.back().name), added);
}

// Uses the button for the first three tests and the menu action later on, which checks that both
// name tests in the same way.
void TestTestsListWindow::namesCountAndReuse()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    for (int i = 0; i < 3; ++i)
        fixture.child<QPushButton>("pushButtonTestAdd")->click();
    QCOMPARE(testNames(window.currentProject()), QStringList({"Новый тест 1", "Новый тест 2", "Новый тест 3"}));
    // Each added test becomes the active one, so after three the last row is active and selected.
    QCOMPARE(window.currentProject().activeTestIndex, 2);
    QCOMPARE(selectedRow(fixture.testsList()), 2);
    QCOMPARE(fixture.testRow(2), QStringList({"3", "Новый тест 3", "Не задан", "-", "Нет"}));
    QCOMPARE(fixture.nameField()->text(), QStringLiteral("Новый тест 3"));
    QVERIFY(window.isModified());

    fixture.selectTest(0);
    // Removing a test asks first. The answer has to be waiting before the action is triggered, as
    // the question comes up within trigger().
    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestRemove")->trigger();
    QCOMPARE(testNames(window.currentProject()), QStringList({"Новый тест 2", "Новый тест 3"}));
    fixture.action("actionTestAdd")->trigger();
    // The freed number 1 is used again, but the test stands at the end: the list keeps the order
    // of adding and does not sort by name.
    QCOMPARE(testNames(window.currentProject()), QStringList({"Новый тест 2", "Новый тест 3", "Новый тест 1"}));
}

// Copying a whole test keeps the records of its steps, unlike copying a single step within a test
// (see copyAndRemoveSteps).
void TestTestsListWindow::copyKeepsSignalAndResults()
{
    WindowFixture fixture;
    // The last argument is the number of records per step, so both steps have results to carry
    // over.
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("Новый тест 1", 2, 1, 3)})).isEmpty());
    MainWindow& window = fixture.open();
    // Opening alone must leave the mark off; otherwise the last check of this test would prove
    // nothing.
    QVERIFY(!window.isModified());

    fixture.child<QPushButton>("pushButtonTestCopy")->click();
    const Project& p = window.currentProject();
    QCOMPARE(testNames(p), QStringList({"Новый тест 1", "Новый тест 2"}));
    QCOMPARE(p.tests[1].type(), TestType::Manual);
    QCOMPARE(p.tests[1].stepCount(), quint16(2));
    // The steps are compared as a whole with operator==, not by a few chosen fields.
    for (quint16 i = 0; i < 2; ++i)
        QVERIFY(*p.tests[1].step(i) == *p.tests[0].step(i));
    QCOMPARE(p.activeTestIndex, 1);
    QCOMPARE(fixture.testRow(1), QStringList({"2", "Новый тест 2", "Заданная вручную последовательность", "+", "Есть"}));
    QCOMPARE(fixture.stepTable()->rowCount(), 2);
    QVERIFY(window.isModified());
}

// The active and the removed row are given apart, because the selection can name another test than
// the active one. The expected result is a row number, which is kept where possible.
void TestTestsListWindow::removalKeepsActiveRow_data()
{
    QTest::addColumn<int>("testCount");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("newActive");

    // Row 2 no longer exists with two tests left, so the active row moves up to 1.
    QTest::newRow("the active last of three") << 3 << 2 << 2 << QStringList{"A", "B"} << 1;
    QTest::newRow("the active second of three") << 3 << 1 << 1 << QStringList{"A", "C"} << 1;
    // The row number is kept, not the test: B was active in row 1, moves to row 0, and C in row 1
    // becomes active.
    QTest::newRow("the first of three, the second active") << 3 << 1 << 0 << QStringList{"B", "C"} << 1;
    QTest::newRow("the only test") << 1 << 0 << 0 << QStringList() << -1;
}

void TestTestsListWindow::removalKeepsActiveRow()
{
    QFETCH(int, testCount);
    QFETCH(int, active);
    QFETCH(int, removed);
    QFETCH(QStringList, remaining);
    QFETCH(int, newActive);

    WindowFixture fixture;
    std::vector<Test> tests = {manualTest("A", 1), manualTest("B", 2), manualTest("C", 3)};
    // Cuts the list from the end, so a count of 1 leaves A alone.
    tests.resize(static_cast<size_t>(testCount));
    QVERIFY(!fixture.rememberProject(project("p", tests, active)).isEmpty());
    MainWindow& window = fixture.open();
    QCOMPARE(selectedRow(fixture.testsList()), active);
    // With the selection model's signals blocked, the window does not hear of the new selection,
    // so activeTestIndex keeps its value. The blocker ends with this block, before the removal.
    if (removed != active) {
        // The list's selection names the test that goes; the active test stays where it was.
        const QSignalBlocker quiet(fixture.testsList()->selectionModel());
        fixture.testsList()->selectRow(removed);
    }
    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestRemove")->trigger();

    QCOMPARE(testNames(window.currentProject()), remaining);
    QCOMPARE(window.currentProject().activeTestIndex, newActive);
    QCOMPARE(selectedRow(fixture.testsList()), newActive);
    // remaining[newActive] may be read only for a row that exists; after the last test is gone
    // newActive is -1.
    if (newActive >= 0) {
        QCOMPARE(fixture.nameField()->text(), remaining[newActive]);
        // A, B and C have 1, 2 and 3 steps, so the row count shows whether the step table belongs
        // to the new active test.
        QCOMPARE(fixture.stepTable()->rowCount(),
                 static_cast<int>(window.currentProject().tests[static_cast<size_t>(newActive)].stepCount()));
    } else {
        QVERIFY(fixture.stepTableEmpty());
        QVERIFY(!fixture.nameField()->isEnabled());
    }
    QVERIFY(window.isModified());
}

// Answers the same question with no and then with yes, to show that a refusal leaves both the
// tests and the modified mark alone.
void TestTestsListWindow::deleteAll()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2), comtradeTest("B")})).isEmpty());
    MainWindow& window = fixture.open();
    QPushButton* clear = fixture.child<QPushButton>("pushButtonProjectClear");

    fixture.dialogs.answers.enqueue(QMessageBox::No);
    clear->click();
    // The question is looked up in what the dialogs have shown, so its wording and title are part
    // of the check.
    QCOMPARE(fixture.dialogs.shown.last().text, QStringLiteral("Удалить все тесты?"));
    QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Внимание"));
    QCOMPARE(window.currentProject().tests.size(), size_t(2));
    QVERIFY(!window.isModified());

    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    clear->click();
    QVERIFY(window.currentProject().tests.empty());
    // With no tests left there is no active one; the name field is emptied and disabled along with
    // it.
    QCOMPARE(window.currentProject().activeTestIndex, -1);
    QCOMPARE(fixture.testsList()->rowCount(), 0);
    QVERIFY(fixture.nameField()->text().isEmpty());
    QVERIFY(!fixture.nameField()->isEnabled());
    QVERIFY(fixture.stepTableEmpty());
    QVERIFY(window.isModified());
}

void TestTestsListWindow::renameMarksModified()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 1), manualTest("B", 1)}, 1)).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(!window.isModified());
    QLineEdit* field = fixture.nameField();
    QCOMPARE(field->text(), QStringLiteral("B"));

    // Finishing without a change still counts as a rename.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(window.isModified());
    QCOMPARE(QString::fromUtf8(window.currentProject().tests[1].name), QStringLiteral("B"));

    field->setText(QStringLiteral("Защита от перегрузки"));
    // Enter on the keypad must finish the edit as Return does above.
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(QString::fromUtf8(window.currentProject().tests[1].name), QStringLiteral("Защита от перегрузки"));
    QCOMPARE(fixture.testRow(1)[1], QStringLiteral("Защита от перегрузки"));
    QCOMPARE(selectedRow(fixture.testsList()), 1);
}

void TestTestsListWindow::renameWhileStepTableHasCurrentCell()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 3)})).isEmpty());
    MainWindow& window = fixture.open();
    // Focus only moves between widgets in an active window. Without the wait the focus change this
    // test is about might not happen.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A current cell has to exist before the rename, because the nested edit starts when the
    // current row moves during the rebuild.
    fixture.stepTable()->setCurrentCell(1, 0);

    // The rebuild that follows a rename removes the rows of the step table; when the current row
    // moves onto a step view, the view takes the focus, and the field reports that loss as one
    // more finished edit in the middle of the rebuild.
    QLineEdit* field = fixture.nameField();
    field->setFocus();
    field->setText(QStringLiteral("Б"));
    QTest::keyClick(field, Qt::Key_Return);
    // The name must come through the nested finished edit unchanged, and below the table must have
    // all its rows, columns and step views.
    QCOMPARE(QString::fromUtf8(window.currentProject().tests[0].name), QStringLiteral("Б"));
    QCOMPARE(fixture.stepTable()->rowCount(), 3);
    QCOMPARE(fixture.stepTable()->columnCount(), StepsModel::kColumnCount);
    for (int row = 0; row < 3; ++row)
        QVERIFY(fixture.stepView(row));
}

// Every row has to fill every column, so COMTRADE rows carry empty steps and manual rows an empty
// file name. The expected texts leave out the number and the name, which listTexts puts in front.
void TestTestsListWindow::listTexts_data()
{
    QTest::addColumn<int>("kind"); // 0 manual, 1 COMTRADE, 2 none
    QTest::addColumn<ManualStep>("first");
    QTest::addColumn<ManualStep>("second");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("comtradeResults");
    QTest::addColumn<QStringList>("texts");

    // The base of the manual cases: a step with values, a frequency, a duration and 2 records. The
    // variants below each take one thing away, so a changed text points to its cause.
    const ManualStep played = step(0, 2);
    ManualStep silent = played;
    // Clears the size and the phase of every output, but leaves the frequency, the duration and
    // the records.
    for (OutputSignal signal : kAllOutputSignals) {
        silent.setRms(signal, 0);
        silent.setPhase(signal, 0);
    }
    // The outputs keep their values; a frequency of 0 alone must turn the signal cell to "-".
    ManualStep noFrequency = played;
    noFrequency.frequency = 0;
    ManualStep noTime = played;
    noTime.timeout = 0;
    // Starts from the silent step, so the phase of 30 is the only output value that is not 0.
    ManualStep phaseOnly = silent;
    phaseOnly.voltageTPhase = 30;
    // Drops the count of records and leaves the signal, to test the results cell by itself.
    ManualStep noResults = played;
    noResults.blockStatesCount = 0;
    const QString manual = QStringLiteral("Заданная вручную последовательность");

    QTest::newRow("manual with signal and results") << 0 << played << played << "" << 0
                                                    << QStringList{manual, "+", "Есть"};
    // The results cell does not depend on the signal cell: the steps play nothing, yet their
    // records are still reported.
    QTest::newRow("all values 0") << 0 << silent << silent << "" << 0 << QStringList{manual, "-", "Есть"};
    QTest::newRow("frequency 0") << 0 << noFrequency << noFrequency << "" << 0 << QStringList{manual, "-", "Есть"};
    QTest::newRow("duration 0") << 0 << noTime << noTime << "" << 0 << QStringList{manual, "-", "Есть"};
    QTest::newRow("a phase is a value") << 0 << phaseOnly << silent << "" << 0 << QStringList{manual, "+", "Есть"};
    // One step with something to play is enough for "+", even next to a silent one.
    QTest::newRow("one step played") << 0 << silent << played << "" << 0 << QStringList{manual, "+", "Есть"};
    // Results work the other way round: a single step without records is enough for "Нет".
    QTest::newRow("one step without results") << 0 << played << noResults << "" << 0
                                              << QStringList{manual, "+", "Нет"};
    const QString comtrade = QStringLiteral("Сигналы из comtrade файла");
    QTest::newRow("COMTRADE with file and results")
        << 1 << ManualStep() << ManualStep() << "rec.cfg" << 2 << QStringList{comtrade, "+", "Есть"};
    QTest::newRow("COMTRADE without file") << 1 << ManualStep() << ManualStep() << "" << 0
                                           << QStringList{comtrade, "-", "Нет"};
    QTest::newRow("no signal") << 2 << ManualStep() << ManualStep() << "" << 0 << QStringList{"Не задан", "-", "Нет"};
}

void TestTestsListWindow::listTexts()
{
    QFETCH(int, kind);
    QFETCH(ManualStep, first);
    QFETCH(ManualStep, second);
    QFETCH(QString, fileName);
    QFETCH(int, comtradeResults);
    QFETCH(QStringList, texts);

    // Kind 2 is handled by neither branch, so the test keeps no signal.
    Test test("T");
    if (kind == 0) {
        test.addStep(first);
        test.addStep(second);
    } else if (kind == 1) {
        test = comtradeTest("T", fileName.toUtf8(), comtradeResults);
    }
    WindowFixture fixture;
    // A test placed in front puts the checked one in row 1, so its number must read "2" and cannot
    // match by being first.
    QVERIFY(!fixture.rememberProject(project("p", {Test("before"), test})).isEmpty());
    fixture.open();
    QCOMPARE(fixture.testRow(1), QStringList({"2", "T"}) + texts);
    // The mode is never cut short, and its column is never narrower than 250 pixels.
    const QTableWidget* list = fixture.testsList();
    QVERIFY(list->columnWidth(2) >= 250);
    // The text is measured with the list's own font, so the check holds for whatever font the
    // platform gives.
    QVERIFY(list->columnWidth(2) >= list->fontMetrics().horizontalAdvance(texts[0]));
    const QTableWidgetItem* item = fixture.testsList()->item(1, 2);
    QCOMPARE(item->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(!(item->flags() & Qt::ItemIsEditable));
}

void TestTestsListWindow::actionsFollowSelectedType_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<bool>>("enabled"); // manual add, COMTRADE add, COMTRADE edit, copy, remove

    QTest::newRow("manual") << 0 << QList<bool>{true, false, false, true, true};
    QTest::newRow("COMTRADE") << 1 << QList<bool>{false, false, true, false, false};
    QTest::newRow("no signal") << 2 << QList<bool>{true, true, false, false, false};
}

// Checks the actions as the window shows them; the choice itself is tested without a window in
// actionsFor.
void TestTestsListWindow::actionsFollowSelectedType()
{
    QFETCH(int, row);
    QFETCH(QList<bool>, enabled);

    WindowFixture fixture;
    // An active index of -1 opens the project with no test chosen, so the reset action must be off
    // until one is selected.
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("M", 2), comtradeTest("C"), Test("N")}, -1)).isEmpty());
    fixture.open();
    QVERIFY(!fixture.action("actionTestReset")->isEnabled());
    fixture.selectTest(row);
    QVERIFY(fixture.action("actionTestReset")->isEnabled());
    // The order must match the list of flags in the data table, since both are read with the same
    // index.
    const char* names[] = {"actionStepManualAdd", "actionStepComtradeAdd", "actionStepComtradeEdit", "actionStepCopy",
                           "actionStepRemove"};
    for (int i = 0; i < 5; ++i)
        QVERIFY2(fixture.action(names[i])->isEnabled() == enabled[i], names[i]);
}

// The active test is part of the project, so choosing another one is a change to save.
void TestTestsListWindow::selectingAnotherTestMarksModified()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 1), manualTest("B", 2)})).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(!window.isModified());

    fixture.selectTest(1);
    QVERIFY(window.isModified());
    QCOMPARE(window.currentProject().activeTestIndex, 1);
    // B has 2 steps and A has 1: the step table follows the selection.
    QCOMPARE(fixture.stepTable()->rowCount(), 2);

    // The mark sticks: after a save, choosing a test marks the project again.
    fixture.action("actionProjectSave")->trigger();
    QVERIFY(!window.isModified());
    fixture.selectTest(0);
    QVERIFY(window.isModified());
}

// Adding a step with no test in the project first makes one, named like a test added by hand.
void TestTestsListWindow::addStepOnEmptyProject()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    fixture.action("actionStepManualAdd")->trigger();

    const Project& p = window.currentProject();
    QCOMPARE(testNames(p), QStringList({"Новый тест 1"}));
    QCOMPARE(p.tests[0].type(), TestType::Manual);
    QCOMPARE(p.tests[0].stepCount(), quint16(1));
    // The project has no nominal values, so the first step equals a default one. That is also why
    // the signal cell shows "-" although a step exists.
    QVERIFY(*p.tests[0].step(0) == ManualStep());
    QCOMPARE(fixture.testRow(0),
             QStringList({"1", "Новый тест 1", "Заданная вручную последовательность", "-", "Нет"}));
    QCOMPARE(fixture.stepTable()->rowCount(), 1);
    QVERIFY(fixture.action("actionStepCopy")->isEnabled());
    // No master module: Run stays off.
    QVERIFY(!fixture.action("actionTestRun")->isEnabled());
    QVERIFY(window.isModified());
}

// Follows one marked step through a copy and a removal. Its 777 A tells it from the other two
// steps, which keep the sample current.
void TestTestsListWindow::copyAndRemoveSteps()
{
    WindowFixture fixture;
    Test test = manualTest("A", 3, 0, 1);
    test.step(1)->currentARms = 777;
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    MainWindow& window = fixture.open();

    // Without a selected step nothing is copied.
    fixture.action("actionStepCopy")->trigger();
    QCOMPARE(window.currentProject().tests[0].stepCount(), quint16(3));

    // The copy is added after the last step, at index 3, and not next to its original at index 1.
    fixture.stepTable()->selectRow(1);
    fixture.action("actionStepCopy")->trigger();
    const Test& copied = window.currentProject().tests[0];
    QCOMPARE(copied.stepCount(), quint16(4));
    // The copy follows another step than its original did: the original's result is not its own.
    QVERIFY(copied.step(3)->playsLike(*copied.step(1)));
    QCOMPARE(copied.step(3)->blockStatesCount, 0);
    QCOMPARE(copied.step(1)->blockStatesCount, 1);
    QCOMPARE(fixture.stepTable()->rowCount(), 4);
    QVERIFY(window.isModified());

    fixture.stepTable()->selectRow(1);
    fixture.action("actionStepRemove")->trigger();
    const Test& removed = window.currentProject().tests[0];
    QCOMPARE(removed.stepCount(), quint16(3));
    // With the original gone from index 1, the sample step behind it moves up to 1 and the copy
    // with 777 A to 2.
    QCOMPARE(removed.step(1)->currentARms, WindowSamples::step().currentARms);
    QCOMPARE(removed.step(2)->currentARms, 777);
    QCOMPARE(fixture.stepTable()->rowCount(), 3);
}

// Removing the only step leaves a test without a signal, and its 2 records go with it: the results
// cell says there are none.
void TestTestsListWindow::removingLastStep()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 1, 0, 2)})).isEmpty());
    MainWindow& window = fixture.open();
    fixture.stepTable()->selectRow(0);
    QVERIFY(fixture.action("actionStepRemove")->isEnabled());
    // No answer is queued here, unlike for the removal of a whole test.
    fixture.action("actionStepRemove")->trigger();

    QCOMPARE(window.currentProject().tests[0].type(), TestType::None);
    QCOMPARE(fixture.testRow(0), QStringList({"1", "A", "Не задан", "-", "Нет"}));
    QVERIFY(fixture.stepTableEmpty());
    QVERIFY(window.isModified());
}

// Clearing asks first, and a refusal changes nothing. When confirmed it takes the steps and the
// type, while the test and its name stay in the list.
void TestTestsListWindow::clearTest()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2, 0, 1)})).isEmpty());
    MainWindow& window = fixture.open();

    fixture.dialogs.answers.enqueue(QMessageBox::No);
    fixture.action("actionTestClear")->trigger();
    QCOMPARE(fixture.dialogs.shown.last().text, QStringLiteral("Очистить тест полностью?"));
    QCOMPARE(window.currentProject().tests[0].stepCount(), quint16(2));
    QVERIFY(!window.isModified());

    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestClear")->trigger();
    QCOMPARE(window.currentProject().tests[0].type(), TestType::None);
    QCOMPARE(QString::fromUtf8(window.currentProject().tests[0].name), QStringLiteral("A"));
    QCOMPARE(fixture.testRow(0)[2], QStringLiteral("Не задан"));
    QVERIFY(fixture.stepTableEmpty());
    QVERIFY(window.isModified());
}

// Resetting removes the records from all steps of the test and keeps the steps. The list and the
// step table must both show it at once.
void TestTestsListWindow::resetResults()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2, 0, 3)})).isEmpty());
    MainWindow& window = fixture.open();
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    // Column 15 holds the times of a step's records, one line for each: 3 records 0.125 apart give
    // 0.000, 0.125 and 0.250.
    const QModelIndex times = fixture.stepView(0)->model()->index(0, 15);
    QCOMPARE(times.data().toString(), QStringLiteral("0.000\n0.125\n0.250"));

    fixture.dialogs.answers.enqueue(QMessageBox::No);
    fixture.action("actionTestReset")->trigger();
    QCOMPARE(fixture.dialogs.shown.last().text, QStringLiteral("Сбросить результаты теста?"));
    // Refused, so the 3 records are still there and the project is unmarked.
    QCOMPARE(window.currentProject().tests[0].step(0)->blockStatesCount, 3);
    QVERIFY(!window.isModified());

    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestReset")->trigger();
    QCOMPARE(window.currentProject().tests[0].step(0)->blockStatesCount, 0);
    QCOMPARE(window.currentProject().tests[0].step(1)->blockStatesCount, 0);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
    // The index is fetched anew, because a plain QModelIndex must not be kept across a change of
    // its model.
    QVERIFY(fixture.stepView(0)->model()->index(0, 15).data().toString().isEmpty());
    QVERIFY(window.isModified());
}

// Adds the signal to an empty project, which makes the test too, and then takes it away again
// through the action that removes steps.
void TestTestsListWindow::comtradeSignalAddedAndRemoved()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    fixture.action("actionStepComtradeAdd")->trigger();
    QCOMPARE(window.currentProject().tests.size(), size_t(1));
    QCOMPARE(window.currentProject().tests[0].type(), TestType::Comtrade);
    // The signal has no file yet, so there is nothing to play: the kind is shown, with "-" next to
    // it.
    QCOMPARE(fixture.testRow(0), QStringList({"1", "Новый тест 1", "Сигналы из comtrade файла", "-", "Нет"}));
    QCOMPARE(fixture.stepTable()->rowCount(), 1);
    QVERIFY(fixture.action("actionStepComtradeEdit")->isEnabled());
    // A test holds one COMTRADE signal: once it is there it can be edited, but not added a second
    // time.
    QVERIFY(!fixture.action("actionStepComtradeAdd")->isEnabled());

    // Removing works on the signal itself, without a selected cell.
    window.setModified(false);
    fixture.stepTable()->clearSelection();
    // The action's handler, reached whether the action shows enabled without a selection or not.
    emit fixture.action("actionStepRemove")->triggered(false);
    QCOMPARE(window.currentProject().tests[0].type(), TestType::None);
    QCOMPARE(fixture.testRow(0)[2], QStringLiteral("Не задан"));
    QVERIFY(fixture.stepTableEmpty());
    QVERIFY(window.isModified());
}

void TestTestsListWindow::runWithoutMasterDoesNothing()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 1, 0, 2)})).isEmpty());
    MainWindow& window = fixture.open();
    // The action's handler, whether the action shows enabled without the module or not.
    emit fixture.action("actionTestRun")->triggered(false);
    // A run that cannot start must leave no trace: no message, the list still usable, the 2 old
    // records kept and the project unmarked.
    QVERIFY(fixture.dialogs.shown.isEmpty());
    QVERIFY(fixture.testsList()->isEnabled());
    QCOMPARE(window.currentProject().tests[0].step(0)->blockStatesCount, 2);
    QVERIFY(!window.isModified());
}

// The name column must be wide enough for the longest name, with a short one beside it, so that no
// name is cut.
void TestTestsListWindow::longNamesAreShownWhole()
{
    const QByteArray longName("МТЗ: КЗ фазы A, срабатывание с выдержкой времени второй ступени");
    WindowFixture fixture;
    fixture.rememberProject(project("p", {Test("short"), Test(longName)}));
    fixture.open();
    const QTableWidget* list = fixture.testsList();
    // The name is decoded before it is measured; its Cyrillic letters take two bytes each, so the
    // raw bytes would give a false width.
    QVERIFY(list->columnWidth(1) >= list->fontMetrics().horizontalAdvance(QString::fromUtf8(longName)));
}

// Runs the menu action and the button through both answers, so neither way can remove a test
// without asking. The answer is stored as an int and turned back into a button where it is queued.
void TestTestsListWindow::removingATestAsksFirst_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("menu, no") << "actionTestRemove" << int(QMessageBox::No) << QStringList{"A", "B"};
    QTest::newRow("menu, yes") << "actionTestRemove" << int(QMessageBox::Yes) << QStringList{"A"};
    QTest::newRow("button, no") << "pushButtonTestRemove" << int(QMessageBox::No) << QStringList{"A", "B"};
    QTest::newRow("button, yes") << "pushButtonTestRemove" << int(QMessageBox::Yes) << QStringList{"A"};
}

void TestTestsListWindow::removingATestAsksFirst()
{
    QFETCH(QString, control);
    QFETCH(int, answer);
    QFETCH(QStringList, remaining);
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(WindowSamples::project("p", {WindowSamples::manualTest("A", 1),
                                                                   WindowSamples::manualTest("B", 2, 0, 2)}, 1))
                 .isEmpty());
    MainWindow& window = fixture.open();
    fixture.selectTest(1);
    fixture.dialogs.answers.enqueue(QMessageBox::StandardButton(answer));
    // The prefix of the object name decides how the control is worked: an action is triggered,
    // anything else is clicked as a button.
    if (control.startsWith(QLatin1String("action")))
        fixture.action(control.toLatin1().constData())->trigger();
    else
        fixture.child<QPushButton>(control.toLatin1().constData())->click();
    // Exactly one question, whichever control was used.
    QCOMPARE(fixture.dialogs.shown.size(), 1);
    QCOMPARE(fixture.dialogs.shown[0].title, QStringLiteral("Внимание"));
    QCOMPARE(fixture.dialogs.shown[0].text, QStringLiteral("Удалить тест \"B\"?"));
    QCOMPARE(testNames(window.currentProject()), remaining);
    // One test left means the answer was yes, and only then may the project be marked.
    QCOMPARE(window.isModified(), remaining.size() == 1);
}

// Takes one removal back and does it again. The restored test must equal the removed one in full,
// records included, and be active and selected as before.
void TestTestsListWindow::undoRemovalBringsTestBackWithResults()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2, 0, 3), manualTest("B", 1)})).isEmpty());
    MainWindow& window = fixture.open();
    // A copy, not a reference: the removal below changes the project it came from.
    const Test original = window.currentProject().tests[0];
    // Without records in the original, the comparison after the undo could not show that results
    // come back.
    QVERIFY(original.hasAnyResult());
    QAction* undo = fixture.action("actionEditUndo");
    QAction* redo = fixture.action("actionEditRedo");
    // Opening a project is no edit to undo.
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QCOMPARE(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(redo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));

    fixture.selectTest(0);
    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestRemove")->trigger();
    QCOMPARE(testNames(window.currentProject()), QStringList({"B"}));
    QVERIFY(undo->isEnabled());

    // The keys are sent to the list and not to the action, which also checks that the shortcut
    // works while the list is in use.
    QTest::keyClick(fixture.testsList(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(testNames(window.currentProject()), QStringList({"A", "B"}));
    QVERIFY(window.currentProject().tests[0] == original);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    QCOMPARE(window.currentProject().activeTestIndex, 0);
    QCOMPARE(selectedRow(fixture.testsList()), 0);
    // A has 2 steps and B has 1, so the count shows that the step table went back to A together
    // with the list.
    QCOMPARE(fixture.stepTable()->rowCount(), 2);
    // The removal was the only edit; neither opening the project nor selecting row 0 has left a
    // step of its own to undo.
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
    QVERIFY(window.isModified());

    // Redo removes the test without asking again: no second answer has been queued.
    QTest::keyClick(fixture.testsList(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(testNames(window.currentProject()), QStringList({"B"}));
    QCOMPARE(fixture.stepTable()->rowCount(), 1);
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
}

// Changes one current through the cell, then steps back and forward, reading both the project and
// the cell each time, as the two could drift apart.
void TestTestsListWindow::undoAndRedoCellEdit()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2)})).isEmpty());
    MainWindow& window = fixture.open();
    // Kept as a plain number, because the step itself changes with the edit.
    const int before = window.currentProject().tests[0].step(1)->currentARms;
    StepLines* view = fixture.stepView(1);
    // Goes through the cell's model with the edit role, as typing does. Column 1 is the phase A
    // current.
    QVERIFY(view->model()->setData(view->model()->index(0, 1), before + 100, Qt::EditRole));
    QCOMPARE(window.currentProject().tests[0].step(1)->currentARms, before + 100);

    fixture.action("actionEditUndo")->trigger();
    QCOMPARE(window.currentProject().tests[0].step(1)->currentARms, before);
    // The step table shows the restored value, not the edited one.
    view = fixture.stepView(1);
    QCOMPARE(view->model()->index(0, 1).data(Qt::EditRole).toInt(), before);

    fixture.action("actionEditRedo")->trigger();
    QCOMPARE(window.currentProject().tests[0].step(1)->currentARms, before + 100);
    QCOMPARE(fixture.stepView(1)->model()->index(0, 1).data(Qt::EditRole).toInt(), before + 100);
}

// Makes the main() of this test program with a QApplication for the window; the moc output follows
// because the class above is declared in this source.
QTEST_MAIN(TestTestsListWindow)
#include "tst_testslistwindow.moc"
