// Undo and redo of project edits, without a window.

#include "ui/edithistory.h"
#include "ui/manualmodel.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

namespace {

Test testWithResult(const QByteArray& name)
{
    Test test(name);
    test.addStep();
    ManualStep& step = *test.step(0);
    step.setRms(OutputSignal::CurrentA, 5.0);
    BlockState state;
    state.time = 0.125f;
    state.state = true;
    step.addBlockState(state);
    return test;
}

} // namespace

Q_DECLARE_METATYPE(OutputSignal)
Q_DECLARE_METATYPE(std::vector<int>)

class TestEditHistory : public QObject {
    Q_OBJECT

private slots:
    void undoRemovalBringsTestBackWithResults();
    void undoAndRedoCellEdit_data();
    void undoAndRedoCellEdit();
    void unchangedTestsAreNoEdit();
    void restartForgetsEarlierEdits();
    void namedEditsAndTheirSelection();
};

void TestEditHistory::undoRemovalBringsTestBackWithResults()
{
    Project project;
    project.tests = {testWithResult("A"), testWithResult("B")};
    project.activeTestIndex = 1;
    const std::vector<Test> original = project.tests;
    EditHistory history(&project);
    QSignalSpy restored(&history, &EditHistory::restored);

    project.tests.erase(project.tests.begin());
    project.activeTestIndex = 0;
    history.record();
    QVERIFY(history.stack()->canUndo());

    history.undo();
    QCOMPARE(restored.count(), 1);
    QCOMPARE(project.tests.size(), size_t(2));
    QVERIFY(project.tests == original);
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
    QCOMPARE(project.tests[0].step(0)->blockStates[0].time, 0.125f);
    QCOMPARE(project.activeTestIndex, 1);

    history.redo();
    QCOMPARE(restored.count(), 2);
    QCOMPARE(project.tests.size(), size_t(1));
    QCOMPARE(project.tests[0].name, QByteArray("B"));
    QCOMPARE(project.activeTestIndex, 0);
    QVERIFY(!history.stack()->canRedo());
}

void TestEditHistory::undoAndRedoCellEdit_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<OutputSignal>("signal");
    QTest::addColumn<double>("storedRms");

    // Kilovolts are stored as whole volts: 5.77 kV is 5770 V.
    QTest::newRow("voltage A") << 4 << QVariant(5.77) << OutputSignal::VoltageA << 5770.0;
    QTest::newRow("current B") << 2 << QVariant(12) << OutputSignal::CurrentB << 12.0;
}

void TestEditHistory::undoAndRedoCellEdit()
{
    QFETCH(int, column);
    QFETCH(QVariant, typed);
    QFETCH(OutputSignal, signal);
    QFETCH(double, storedRms);

    Project project;
    project.tests = {testWithResult("A")};
    project.activeTestIndex = 0;
    const Test original = project.tests[0];
    EditHistory history(&project);

    {
        ManualModel model(0, project.tests[0].step(0), kMaxBlockStates);
        QVERIFY(model.setData(model.index(0, column), typed, Qt::EditRole));
    }
    QCOMPARE(project.tests[0].step(0)->rms(signal), storedRms);
    // What the step plays has changed: its results went with the old signal.
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 0);
    history.record();

    history.undo();
    QVERIFY(project.tests[0] == original);
    // The results measured before the edit come back with the value they were measured on.
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);

    history.redo();
    QCOMPARE(project.tests[0].step(0)->rms(signal), storedRms);
    QVERIFY(!history.stack()->canRedo());
    QVERIFY(history.stack()->canUndo());
}

void TestEditHistory::unchangedTestsAreNoEdit()
{
    Project project;
    project.tests = {testWithResult("A"), testWithResult("B")};
    project.activeTestIndex = 0;
    EditHistory history(&project);

    // Choosing another test changes no test.
    project.activeTestIndex = 1;
    history.record();
    QVERIFY(!history.stack()->canUndo());

    QSignalSpy restored(&history, &EditHistory::restored);
    history.undo();
    history.redo();
    QCOMPARE(restored.count(), 0);
    QCOMPARE(project.activeTestIndex, 1);
}

void TestEditHistory::restartForgetsEarlierEdits()
{
    Project project;
    project.tests = {testWithResult("A")};
    EditHistory history(&project);
    project.tests[0].name = "Renamed";
    history.record();
    QVERIFY(history.stack()->canUndo());

    // Another project is opened: an undo must not bring the old one's tests into it.
    project.tests = {testWithResult("Other")};
    history.restart();
    QVERIFY(!history.stack()->canUndo());
    history.undo();
    QCOMPARE(project.tests[0].name, QByteArray("Other"));

    // Edits after the restart are undone back to the new project.
    project.tests[0].name = "Other 2";
    history.record();
    history.undo();
    QCOMPARE(project.tests[0].name, QByteArray("Other"));
}

void TestEditHistory::namedEditsAndTheirSelection()
{
    qRegisterMetaType<std::vector<int>>();
    Project project;
    project.tests = {testWithResult("A")};
    project.tests[0].addStep();
    project.tests[0].addStep();
    project.tests[0].step(2)->timeout = 2.0f;
    project.activeTestIndex = 0;
    std::vector<int> selected{2};
    EditHistory history(&project);
    history.setSelectionSource([&selected] { return selected; });
    QSignalSpy restored(&history, &EditHistory::restored);
    QCOMPARE(history.undoText(), QStringLiteral("Отменить"));
    QCOMPARE(history.redoText(), QStringLiteral("Повторить"));

    // The last step moved up: the edit starts with it selected and ends with it one row up.
    {
        const EditHistory::Named edit(history, QStringLiteral("перемещение вверх"));
        QVERIFY(project.tests[0].reorderSteps({0, 2, 1}));
        selected = {1};
        history.record();
    }
    // A value typed afterwards is an edit of its own, named plainly, the selection unchanged.
    project.tests[0].step(1)->timeout = 0.125f;
    history.record();
    QCOMPARE(history.undoText(), QStringLiteral("Отменить: изменение"));

    history.undo();
    QCOMPARE(restored.last().at(0).value<std::vector<int>>(), std::vector<int>{1});
    QCOMPARE(history.undoText(), QStringLiteral("Отменить: перемещение вверх"));
    QCOMPARE(history.redoText(), QStringLiteral("Повторить: изменение"));
    history.undo();
    QCOMPARE(restored.last().at(0).value<std::vector<int>>(), std::vector<int>{2});
    QCOMPARE(history.redoText(), QStringLiteral("Повторить: перемещение вверх"));
    QCOMPARE(project.tests[0].step(1)->timeout, 1.0f);
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
    history.redo();
    QCOMPARE(restored.last().at(0).value<std::vector<int>>(), std::vector<int>{1});
    history.redo();
    QCOMPARE(project.tests[0].step(1)->timeout, 0.125f);

    // The name lasts only as long as its edit: a later one is plainly an edit again.
    project.tests[0].name = "B";
    history.record();
    QCOMPARE(history.undoText(), QStringLiteral("Отменить: изменение"));
}

QTEST_GUILESS_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
