// Undo and redo of project edits, without a window.

#include "tests/common/resultchanges.h"

#include "engine/engine.h"
#include "engine/resultreading.h"
#include "engine/steprecords.h"
#include "report/protocolreport.h"
#include "storage/csvexport.h"
#include "storage/projectdocument.h"
#include "ui/project/edithistory.h"
#include "ui/steps/stepsmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextCodec>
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

// Which results the CSV, the report and the project's JSON show, as ResultChanges marks them:
// each result by the text of its second record's time, the JSON by its records.
QString shownMarks(const Project& project)
{
    const QString csv = QTextCodec::codecForName("Windows-1251")->toUnicode(CsvExport::encode(project, QString()));
    const QString report = ProtocolReport::html(project, ProtocolReport::Context{});
    const QJsonArray tests = QJsonDocument::fromJson(ProjectDocument::toText(project)).object().value("tests").toArray();
    const QJsonArray steps = tests.at(0).toObject().value("signalManual").toArray();
    QString marks;
    for (int r = 0; r < ResultChanges::kResults; ++r) {
        const QString time = QString::number(double(ResultChanges::kTimes[r]), 'f', 3);
        const QJsonArray records = r < 4 ? steps.at(r).toObject().value("blockStates").toArray()
                                         : tests.at(1).toObject().value("signalComtrade").toObject().value("blockStates").toArray();
        const bool inReport = report.contains(time);
        const bool inJson = records.size() == 2;
        // The CSV holds the manual tests only.
        const bool inCsv = r < 4 ? csv.contains(time) : inReport;
        if (inReport != inJson || inCsv != inJson)
            return QStringLiteral("CSV, report and JSON disagree on result %1").arg(r);
        marks += inJson ? QLatin1Char('+') : QLatin1Char('-');
    }
    return marks;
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
    void undoBringsBackWhatAnEditLeft_data();
    void undoBringsBackWhatAnEditLeft();
    void runResultsStayThroughUndoWhereTheirValuesAre();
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
        StepsModel model(&project);
        model.setResultsLimit(kMaxBlockStates);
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


void TestEditHistory::undoBringsBackWhatAnEditLeft_data()
{
    ResultChanges::addEditRows();
}

void TestEditHistory::undoBringsBackWhatAnEditLeft()
{
    QFETCH(ResultChanges::Change, change);
    QFETCH(QString, kept);
    const ResultContext readHere = resultContextReadWith(0.03);
    ResultChanges::Bench bench;
    Project& project = bench.project;
    project.stampAllResults(readHere);
    QCOMPARE(shownMarks(project), QStringLiteral("+++++"));
    EditHistory history(&project);
    history.setResultDebounce(0.03);

    // As the window does: the edit, then the rule, then the history keeps it.
    bench.apply(change);
    project.keepResultsThatHold(readHere);
    history.record();
    QCOMPARE(bench.marks(), kept);
    QCOMPARE(shownMarks(project), kept);

    history.undo();
    QCOMPARE(bench.marks(), QStringLiteral("+++++"));
    QCOMPARE(shownMarks(project), QStringLiteral("+++++"));
    history.redo();
    QCOMPARE(shownMarks(project), kept);
}

// A run between an edit and its undo: the run's results are not undone, but where the undone
// values differ from what played they go, and redo brings them back.
void TestEditHistory::runResultsStayThroughUndoWhereTheirValuesAre()
{
    const ResultContext readHere = resultContextReadWith(0.03);
    Project project;
    project.tests = {testWithResult("A"), testWithResult("B")};
    project.tests[1].addStep();
    project.tests[1].step(1)->currentARms = 7;
    project.activeTestIndex = 1;
    project.stampAllResults(readHere);
    EditHistory history(&project);
    history.setResultDebounce(0.03);

    // An edit of B's second step, then a run of B.
    project.tests[1].step(1)->currentARms = 9;
    history.record();
    project.tests[1].resetResults();
    for (qint32 i = 0; i < 2; ++i)
        QVERIFY(storeStepRecords(project, {1, i, {{0.0f, false}, {0.75f, true}}, 1.0}));
    project.tests[1].stampAllResults(project.settings, readHere);
    history.keepRun(1);
    QVERIFY(history.stack()->canUndo());

    // A later edit elsewhere is undone first, the run's results untouched.
    project.activeTestIndex = 0;
    history.activeTestChanged();
    project.tests[0].name = "A2";
    history.record();
    history.undo();
    QCOMPARE(project.tests[0].name, QByteArray("A"));
    QCOMPARE(project.tests[1].step(1)->blockStatesCount, 2);
    QCOMPARE(project.activeTestIndex, 0);

    // Undoing the edit of B makes B active; the first step played as it stands and keeps the
    // run's records, the second did not play 7 A and has none, nor the earlier ones of 7 A.
    history.undo();
    QCOMPARE(project.activeTestIndex, 1);
    QCOMPARE(project.tests[1].step(1)->currentARms, 7);
    QCOMPARE(project.tests[1].step(0)->blockStatesCount, 2);
    QCOMPARE(project.tests[1].step(0)->blockStates[1].time, 0.75f);
    QCOMPARE(project.tests[1].step(1)->blockStatesCount, 0);

    history.redo();
    QCOMPARE(project.tests[1].step(1)->currentARms, 9);
    QCOMPARE(project.tests[1].step(1)->blockStatesCount, 2);
    QCOMPARE(project.tests[1].step(1)->blockStates[1].time, 0.75f);
}

QTEST_GUILESS_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
