// Test runs driven from the window against the simulated crate: the hardware status, a run
// from Run to its results, the run state while the engine plays, stopping, and run errors.

#include "tests/ui/windowfixture.h"

#include "tests/common/expectedtrip.h"
#include "tests/common/simulatedcrate.h"
#include "platform/vmkapi/vmkapi.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace WindowSamples;

namespace {

constexpr int kRunTimeoutMs = 60000;
const char* const kTwoModules =
    "Найден крейт SIM-CRATE-01 с модулями VMK70 SIM-VMK70-01 (основной) и SIM-VMK70-02 (дополнительный)";

ManualStep playedStep(qint32 currentA, float seconds, qint16 phaseA = 0)
{
    ManualStep step;
    step.currentARms = currentA;
    step.currentAPhase = phaseA;
    step.timeout = seconds;
    return step;
}

QString statusText(MainWindow& window)
{
    const QLabel* label = window.statusBar()->findChild<QLabel*>();
    return label ? label->text() : QString();
}

// The status line's time of the run in progress.
QString runTimeText(MainWindow& window)
{
    const QLabel* label = window.statusBar()->findChild<QLabel*>(QStringLiteral("labelRunTime"));
    return label ? label->text() : QStringLiteral("(no label)");
}

bool inRunState(const WindowFixture& fixture)
{
    return !fixture.testsList()->isEnabled();
}

} // namespace

class TestMainWindowRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void runFromStartToResults();
    void lastStepsResultsInViewAfterARun();
    void runStateKeepsTheProjectAway();
    void progressAndTimeFollowThePlayback();
    void runErrorIsShownAndEndsTheRun();
    void libraryErrorIsShownInRussianWithItsText();
    void lostCrateIsFoundAgain_data();
    void lostCrateIsFoundAgain();
    void runQuestionAndTestWithoutSignal();
    void autosaveWaitsForTheEndOfARun();
    void projectOpenedAfterTheReportCanBeRun();
    void earlierResultsStayWhenTheRunCannotStart();
    void closingDuringARunStopsItFirst();
    void verdictAndRecordAfterTheRun();
    void undoAfterARunLeavesWhatTheUndoneValuesDidNotPlay();
    void testOfAnAbsentSlaveIsRefused();

private:
    std::unique_ptr<SimulatedCrate> crate;
};

void TestMainWindowRun::init()
{
    crate = std::make_unique<SimulatedCrate>();
    QVERIFY2(crate->isRunning(), crate->error.c_str());
}

void TestMainWindowRun::runFromStartToResults()
{
    WindowFixture fixture(crate->address());
    Test test("Перегрузка");
    test.addStep(playedStep(2000, 1.0f, 120));
    test.addStep(playedStep(0, 1.0f));
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    QAction* run = fixture.action("actionTestRun");
    QVERIFY(run->isEnabled());
    QVERIFY(!window.isModified());

    run->trigger();
    QVERIFY(inRunState(fixture));
    QVERIFY(!run->isEnabled());
    QVERIFY(window.isModified());
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);

    // 2000 A through the default Rogowski coil of 0.45 V/kA is 0.9 V RMS, twice the device's
    // pickup: the window of one period passes the pickup 3.5 ms into the run and the device
    // operates 100 ms later. Without current the window falls under the reset level 13.7 ms
    // into the second step and the contact drops out 20 ms after that. One second is 48000
    // samples.
    const auto expected = ExpectedTrip::records({{{2000, 0, 0}, {120, 0, 0}, 48000}, {{0, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(expected.size(), size_t(2));
    QCOMPARE(ExpectedTrip::timesText(expected[0]), QStringLiteral("0.000\n0.103"));
    QCOMPARE(ExpectedTrip::timesText(expected[1]), QStringLiteral("0.000\n0.034"));

    QVERIFY(fixture.dialogs.shown.isEmpty());
    const Test& played = window.currentProject().tests[0];
    for (quint16 i = 0; i < 2; ++i) {
        const ManualStep& step = *played.step(i);
        QCOMPARE(step.blockStatesCount, 2);
        for (int k = 0; k < 2; ++k) {
            QCOMPARE(step.blockStates[k].time, expected[i][size_t(k)].time);
            QCOMPARE(step.blockStates[k].state, expected[i][size_t(k)].state);
        }
    }
    QCOMPARE(fixture.stepView(0)->model()->index(0, 15).data().toString(), ExpectedTrip::timesText(expected[0]));
    QCOMPARE(fixture.stepView(0)->model()->index(0, 16).data().toString(), QStringLiteral("Вкл\nОткл"));
    QCOMPARE(fixture.stepView(1)->model()->index(0, 16).data().toString(), QStringLiteral("Откл\nВкл"));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    QVERIFY(run->isEnabled());
    QVERIFY(!fixture.action("actionTestStop")->isEnabled());
    QVERIFY(window.windowTitle().endsWith(QLatin1Char('*')));
}

void TestMainWindowRun::lastStepsResultsInViewAfterARun()
{
    WindowFixture fixture(crate->address());
    Test test("Восемь ступеней");
    for (int i = 0; i < 8; ++i)
        test.addStep(playedStep(i % 2 == 0 ? 2000 : 0, 0.2f));
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    MainWindow& window = fixture.open();
    // A 1366 × 768 laptop screen less its task bar and the window's frame.
    window.setGeometry(8, 40, 1350, 688);
    QTRY_COMPARE(window.size(), QSize(1350, 688));
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    fixture.action("actionTestRun")->trigger();
    QVERIFY(inRunState(fixture));
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QVERIFY(window.currentProject().tests[0].step(7)->blockStatesCount > 0);

    // The rebuilt table still shows the step played last, with its results.
    StepTableProbe* table = fixture.stepTable();
    StepLines* last = fixture.stepView(7);
    QVERIFY(last);
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 7);
    const QRect viewport = table->viewport()->rect();
    for (int column : {15, 16}) {
        const QRect cell = last->visualRect(last->model()->index(0, column));
        const QRect shown(last->viewport()->mapTo(table->viewport(), cell.topLeft()), cell.size());
        QVERIFY2(viewport.contains(shown),
                 qPrintable(QStringLiteral("column %1 at %2,%3 %4x%5 outside %6x%7")
                                .arg(column).arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                .arg(viewport.width()).arg(viewport.height())));
    }
    QVERIFY(!last->model()->index(0, 15).data().toString().isEmpty());
}

void TestMainWindowRun::runStateKeepsTheProjectAway()
{
    WindowFixture fixture(crate->address());
    QVERIFY(!fixture.rememberProject(project("p", {Test("long"), manualTest("B", 1)})).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    // A long quiet step, so that the run lasts while the window is looked at.
    fixture.selectTest(0);
    fixture.action("actionStepManualAdd")->trigger();
    StepLines* view = fixture.stepView(0);
    view->model()->setData(view->model()->index(0, 14), 60.0, Qt::EditRole);
    QCOMPARE(window.currentProject().tests[0].step(0)->timeout, 60.0f);
    QVERIFY(fixture.action("actionEditUndo")->isEnabled());

    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.action("actionTestStop")->isEnabled(), kRunTimeoutMs);

    // While the engine runs only a lost crate reaches the status line.
    QString serial = QStringLiteral("SIM-CRATE-01");
    Engine::Slot master{1, QStringLiteral("VMK70"), QStringLiteral("OTHER-1")};
    Engine::Slot none;
    fixture.run()->onReadyCrate(serial, master, none);
    fixture.run()->onReadyCrate(serial, none, none);
    QCOMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    QString lost;
    fixture.run()->onReadyCrate(lost, none, none);
    QCOMPARE(statusText(window), QStringLiteral("Крейт не найден"));

    // Nothing may add or remove tests while the engine writes into one of them: not the
    // buttons, not the actions, not their shortcuts.
    for (const char* name : {"pushButtonTestAdd", "pushButtonTestCopy", "pushButtonTestRemove", "pushButtonProjectClear"})
        QVERIFY2(!fixture.child<QPushButton>(name)->isEnabled(), name);
    for (const char* name : {"actionTestAdd", "actionTestCopy", "actionTestRemove", "actionEditUndo", "actionEditRedo",
                             "actionStepInsert", "actionStepUp", "actionStepDown"})
        QVERIFY2(!fixture.action(name)->isEnabled(), name);
    QTest::keyClick(&window, Qt::Key_U, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    // Undo would take the step being played away from under the engine.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.currentProject().tests[0].stepCount(), quint16(1));
    QCOMPARE(window.currentProject().tests[0].step(0)->timeout, 60.0f);
    fixture.child<QPushButton>("pushButtonTestRemove")->click();
    QCOMPARE(window.currentProject().tests.size(), size_t(2));
    QVERIFY(!fixture.nameField()->isEnabled());

    // Stop asks nothing; the step of a minute, once it plays, is cut short, and the test says so.
    QTRY_VERIFY_WITH_TIMEOUT(!runTimeText(window).isEmpty(), kRunTimeoutMs);
    fixture.action("actionTestStop")->trigger();
    QVERIFY(!fixture.action("actionTestStop")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QVERIFY(fixture.child<QPushButton>("pushButtonTestRemove")->isEnabled());
    QVERIFY(fixture.nameField()->isEnabled());
    QVERIFY(fixture.dialogs.shown.isEmpty());
    const Test& stopped = window.currentProject().tests[0];
    QVERIFY(stopped.interrupted);
    QCOMPARE(stopped.interruptedStep, 0);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Прерван"));
    // The edits made before the run can still be undone. The minute is undone to the second a
    // new step lasts, which never played: the records of the minute go with the mark of the
    // stop in it; redone, they are back, since they are what the minute played.
    QVERIFY(fixture.action("actionEditUndo")->isEnabled());
    const int records = stopped.step(0)->blockStatesCount;
    QVERIFY(records > 0);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    const Test& undone = window.currentProject().tests[0];
    QCOMPARE(undone.step(0)->timeout, 1.0f);
    QCOMPARE(undone.step(0)->blockStatesCount, 0);
    QVERIFY(!undone.interrupted);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    const Test& redone = window.currentProject().tests[0];
    QCOMPARE(redone.step(0)->timeout, 60.0f);
    QCOMPARE(redone.step(0)->blockStatesCount, records);
    QVERIFY(redone.interrupted);
    QCOMPARE(redone.interruptedStep, 0);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Прерван"));
}

// Half a second, then a minute: the bar moves within the long step, the status line counts
// the time played against the 60.5 s of the run, and both are cleared when Stop ends it.
void TestMainWindowRun::progressAndTimeFollowThePlayback()
{
    WindowFixture fixture(crate->address());
    Test test("Долгий");
    test.addStep(playedStep(0, 0.5f));
    test.addStep(playedStep(0, 60.0f));
    fixture.rememberProject(project("p", {test}));
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    QCOMPARE(runTimeText(window), QString());
    QProgressBar* bar = fixture.child<QProgressBar>("progressBarTest");
    QSignalSpy values(bar, &QProgressBar::valueChanged);

    fixture.action("actionTestRun")->trigger();
    // The second step begins 0.5 s into the run, under 1 %; 2 % is 1.21 s in.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 2, kRunTimeoutMs);
    // The step playing is highlighted.
    QVERIFY(fixture.stepTable()->selectionModel()->isRowSelected(1, QModelIndex()));
    const QRegularExpression time(QStringLiteral("^Время теста: 0:(\\d\\d)\\.(\\d) / 1:00\\.5$"));
    const auto playedTenths = [&] {
        const QRegularExpressionMatch match = time.match(runTimeText(window));
        return match.hasMatch() ? match.captured(1).toInt() * 10 + match.captured(2).toInt() : -1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(playedTenths() >= 12, qPrintable(runTimeText(window)), kRunTimeoutMs);

    fixture.action("actionTestStop")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QCOMPARE(runTimeText(window), QString());
    QCOMPARE(bar->value(), 0);
    // The bar only went up, through 1 and 2 % of the run within the second step, until the run
    // ended.
    QList<int> shown;
    for (const QList<QVariant>& value : values)
        shown.append(value.at(0).toInt());
    QCOMPARE(shown.takeLast(), 0);
    QVERIFY2(shown.size() >= 2 && shown[0] == 1 && shown[1] == 2, qPrintable(QString::number(shown.size())));
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i] > shown[i - 1]);
}

void TestMainWindowRun::runErrorIsShownAndEndsTheRun()
{
    WindowFixture fixture(crate->address());
    QVERIFY(!fixture.rememberProject(project("p", {Test("T")})).isEmpty());
    MainWindow& window = fixture.open();
    fixture.action("actionStepManualAdd")->trigger();
    StepLines* view = fixture.stepView(0);
    view->model()->setData(view->model()->index(0, 1), 31500, Qt::EditRole);
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));

    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"critical"}));
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Ошибка в тесте"));
    QVERIFY(fixture.dialogs.shown.first().text.startsWith(QStringLiteral("Значения выходят за границы диапазона")));
    QVERIFY(fixture.action("actionTestRun")->isEnabled());
}

// The master refuses its configuration for the run: the user reads what it means and what to do;
// the library's code and text are only behind «Подробности».
void TestMainWindowRun::libraryErrorIsShownInRussianWithItsText()
{
    vmksim::BenchSpec bench = vmksim::defaultBench();
    bench.crates.front().modules.front().faults.configure = true;
    crate = std::make_unique<SimulatedCrate>(bench);
    QVERIFY2(crate->isRunning(), crate->error.c_str());
    WindowFixture fixture(crate->address());
    QVERIFY(!fixture.rememberProject(project("p", {Test("T")})).isEmpty());
    MainWindow& window = fixture.open();
    fixture.action("actionStepManualAdd")->trigger();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));

    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"critical"}));
    const ScriptedDialogs::Shown& shown = fixture.dialogs.shown.first();
    QCOMPARE(shown.title, QStringLiteral("Ошибка в тесте"));
    QCOMPARE(shown.text, QStringLiteral("Основной модуль VMK70 не настроен для теста. Модуль не принял настройку. "
                                        "Выберите «Проект › Найти модули» и запустите тест снова. Если ошибка "
                                        "повторится, выключите и снова включите крейт."));
    const QString library = QStringLiteral("The module refused the configuration");
    QCOMPARE(shown.details, QStringLiteral("Configure error (Vmk70 module, master): (-10):fromLocal8bit: %1 | "
                                           "fromUtf8: %1 | asIs: %1")
                                .arg(library));
    QVERIFY(fixture.action("actionTestRun")->isEnabled());
}

// The window is left idle while the crate server restarts, or another client resets the master:
// the status line says the link is lost within 5 s, names the crate again within 10 s of its
// return, and Run comes back, with nobody touching the window.
void TestMainWindowRun::lostCrateIsFoundAgain_data()
{
    QTest::addColumn<bool>("serverRestarts");
    QTest::newRow("server restarted") << true;
    QTest::newRow("master reset by another client") << false;
}

void TestMainWindowRun::lostCrateIsFoundAgain()
{
    QFETCH(bool, serverRestarts);
    const QRegularExpression lost(
        QStringLiteral("^Связь с крейтом SIM-CRATE-01 потеряна( \\(.+\\))?\\. Следующий поиск в \\d\\d:\\d\\d:\\d\\d$"));
    WindowFixture fixture(crate->address());
    QVERIFY(!fixture.rememberProject(project("p", {Test("T")})).isEmpty());
    MainWindow& window = fixture.open();
    fixture.action("actionStepManualAdd")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString::fromUtf8(kTwoModules), kRunTimeoutMs);
    QVERIFY(fixture.action("actionTestRun")->isEnabled());

    if (serverRestarts) {
        crate->stop();
    } else {
        VMK_Handle other;
        VMK_Init(&other);
        QCOMPARE(VMK_OpenCrate(&other, "127.0.0.1", crate->port(), 0, "SIM-CRATE-01"), 0);
        QCOMPARE(VMK_ResetModule(&other, 0, "SIM-CRATE-01", 1, 0), 0);
        VMK_Close(&other);
    }
    QTRY_VERIFY_WITH_TIMEOUT(lost.match(statusText(window)).hasMatch(), 5000);
    QVERIFY(!fixture.action("actionTestRun")->isEnabled());
    if (serverRestarts)
        QVERIFY2(crate->restart(), crate->error.c_str());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString::fromUtf8(kTwoModules), 10000);
    QVERIFY(fixture.action("actionTestRun")->isEnabled());
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void TestMainWindowRun::runQuestionAndTestWithoutSignal()
{
    WindowFixture fixture(crate->address());
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2, 0, 3), Test("N")})).isEmpty());
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    QAction* run = fixture.action("actionTestRun");

    fixture.dialogs.answers.enqueue(QMessageBox::No);
    run->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"question"}));
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Внимание"));
    QCOMPARE(fixture.dialogs.shown.first().text, QStringLiteral("Результаты теста будут перезаписаны. Продолжить?"));
    QVERIFY(!inRunState(fixture));
    QCOMPARE(window.currentProject().tests[0].step(0)->blockStatesCount, 3);
    QCOMPARE(window.currentProject().tests[0].step(1)->blockStatesCount, 3);
    QVERIFY(!window.isModified());
    QVERIFY(run->isEnabled());

    fixture.selectTest(1);
    run->trigger();
    QCOMPARE(fixture.dialogs.shown.size(), 1);
    QVERIFY(!inRunState(fixture));
    QVERIFY(!fixture.action("actionTestStop")->isEnabled());
}

void TestMainWindowRun::autosaveWaitsForTheEndOfARun()
{
    WindowFixture fixture(crate->address());
    fixture.writeSetting(QStringLiteral("AutosaveIntervalMs"), 50);
    Test test("Перегрузка");
    test.addStep(playedStep(2000, 1.5f));
    const QString file = fixture.rememberProject(project("p", {test}));
    const QString copy = fixture.path(QStringLiteral("~a.prj"));
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));

    // The run marks the project modified; while the engine writes its results into the
    // project, no copy of it is taken.
    fixture.action("actionTestRun")->trigger();
    QVERIFY(inRunState(fixture));
    QVERIFY(window.isModified());
    while (inRunState(fixture)) {
        QVERIFY(!QFile::exists(copy));
        QTest::qWait(20);
    }
    // The first tick after the run writes the copy, with the results.
    QTRY_VERIFY(QFile::exists(copy));
    Project saved;
    QVERIFY(fixture.readProject(copy, saved));
    QVERIFY(saved.tests[0].step(0)->blockStatesCount >= 2);
    QVERIFY(QFile::exists(file));
}

void TestMainWindowRun::projectOpenedAfterTheReportCanBeRun()
{
    WindowFixture fixture(crate->address());
    Test test("Перегрузка");
    test.addStep(playedStep(2000, 1.0f));
    const QString file = fixture.path(QStringLiteral("b.prj"));
    QVERIFY(fixture.writeProject(file, project("p", {test})));
    MainWindow& window = fixture.open();
    // The modules are reported while the new, empty project is open: nothing to run yet.
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    QAction* run = fixture.action("actionTestRun");
    QVERIFY(!run->isEnabled());

    fixture.dialogs.fileNames.enqueue(file);
    fixture.action("actionProjectOpen")->trigger();
    QCOMPARE(window.currentProjectFileName(), file);
    QVERIFY(run->isEnabled());

    fixture.action("actionProjectCreate")->trigger();
    QVERIFY(!run->isEnabled());
}

void TestMainWindowRun::earlierResultsStayWhenTheRunCannotStart()
{
    WindowFixture fixture(crate->address());
    // Results of an earlier run; since then step 2 asks for more than the output can give.
    Test test = manualTest("Перегрузка", 2, 0, 2);
    test.step(1)->currentARms = 31500;
    const QString file = fixture.rememberProject(project("p", {test}));
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));

    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"question", "critical"}));
    QVERIFY(fixture.dialogs.shown.last().text.startsWith(QStringLiteral("Значения выходят за границы диапазона")));

    // Nothing played: the earlier results still describe the test.
    const Test& kept = window.currentProject().tests[0];
    QVERIFY(kept == test);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    QCOMPARE(fixture.stepView(1)->model()->index(0, 15).data().toString(), QStringLiteral("0.000\n0.125"));
}

void TestMainWindowRun::closingDuringARunStopsItFirst()
{
    WindowFixture fixture(crate->address());
    Test test("Долгий");
    test.addStep(playedStep(2000, 60.0f));
    fixture.rememberProject(project("p", {test}));
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!runTimeText(window).isEmpty(), kRunTimeoutMs);

    // The window stays until the run has ended; the question about the changes comes then,
    // about results that say the run was cut short.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QVERIFY(fixture.dialogs.shown.isEmpty());
    QVERIFY(!fixture.action("actionTestStop")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kRunTimeoutMs);
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"question"}));
    QVERIFY(window.currentProject().tests[0].interrupted);
    QCOMPARE(window.currentProject().tests[0].interruptedStep, 0);
}

void TestMainWindowRun::verdictAndRecordAfterTheRun()
{
    WindowFixture fixture(crate->address());
    // The run of runFromStartToResults, assessed: the trip 0.100 s −0/+30 ms into the first step
    // (the device's 100 ms and the 3.5 ms its window needs), the reset in the second.
    Test test("Перегрузка");
    test.addStep(playedStep(2000, 1.0f, 120));
    test.addStep(playedStep(0, 1.0f));
    test.step(0)->expectedChange = ExpectedChange::Trip;
    test.step(0)->expectedTime = 0.1;
    test.step(0)->tolerancePlus = 0.03;
    test.step(1)->expectedChange = ExpectedChange::Reset;
    test.step(1)->expectedTime = 0.02;
    test.step(1)->tolerancePlus = 0.02;
    Project saved = project("p", {test});
    saved.settings.saveRunRecord = true;
    const QString projectFile = fixture.rememberProject(saved, QStringLiteral("record.prj"));
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));

    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QVERIFY(fixture.dialogs.shown.isEmpty());
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Пройден"));
    // The deviations from the device's definition, to a tenth of a millisecond as shown.
    const auto expected = ExpectedTrip::records({{{2000, 0, 0}, {120, 0, 0}, 48000}, {{0, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(expected.size(), size_t(2));
    const auto shown = [](double seconds, double nominal) {
        return QStringLiteral("✓ +%1 мс").arg((seconds - nominal) * 1000.0, 0, 'f', 1);
    };
    QCOMPARE(fixture.stepView(0)->model()->index(0, 29).data().toString(), shown(double(expected[0][1].time), 0.1));
    QCOMPARE(fixture.stepView(1)->model()->index(0, 29).data().toString(), shown(double(expected[1][1].time), 0.02));

    // The record lies beside the project, named after it, its test and the run's start; the
    // status line says where once it is written, away from the window's thread.
    QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Запись испытания: ")));
    const QStringList records = QDir(QFileInfo(projectFile).path()).entryList({QStringLiteral("record-1-*")}, QDir::Files);
    QCOMPARE(records.size(), 2);
    QVERIFY(records[0].endsWith(QStringLiteral(".cfg")) && records[1].endsWith(QStringLiteral(".dat")));
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Запись испытания: %1").arg(QFileInfo(projectFile).dir().filePath(records[0])));
    const QLabel* crateStatus = window.statusBar()->findChild<QLabel*>();
    QVERIFY(!crateStatus->isVisible());

    // The next run takes the notice away as it starts, long before the notice would go by itself,
    // and names its own record when it ends.
    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY(window.statusBar()->currentMessage().isEmpty());
    QVERIFY(inRunState(fixture));
    QVERIFY(crateStatus->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Запись испытания: ")));
    QStringList both = QDir(QFileInfo(projectFile).path()).entryList({QStringLiteral("record-1-*.cfg")}, QDir::Files);
    QCOMPARE(both.size(), 2);
    both.removeOne(records[0]);
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Запись испытания: %1").arg(QFileInfo(projectFile).dir().filePath(both[0])));
    // Left alone, the notice goes after a while and the crate's status shows again.
    QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().isEmpty(), 30000);
    QVERIFY(crateStatus->isVisible());
    QCOMPARE(crateStatus->text(), QString::fromUtf8(kTwoModules));
}

// Edits in two tests, a run of the second, and undo and redo through all of it: the run is not
// undone, but undoing an edit leaves the results its values did not play, and redoing it brings
// back exactly the results of those values. Each undo shows the test and step it was made in.
void TestMainWindowRun::undoAfterARunLeavesWhatTheUndoneValuesDidNotPlay()
{
    WindowFixture fixture(crate->address());
    Test other("Другой");
    other.addStep(playedStep(100, 1.0f));
    Test test("Перегрузка");
    test.addStep(playedStep(2000, 1.0f, 120));
    test.addStep(playedStep(0, 1.0f));
    QVERIFY(!fixture.rememberProject(project("p", {other, test})).isEmpty());
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QString::fromUtf8(kTwoModules));
    const auto typeCurrent = [&fixture](int step, int amperes) {
        fixture.stepTable()->selectRow(step);
        StepLines* view = fixture.stepView(step);
        QVERIFY(view->model()->setData(view->model()->index(0, 1), amperes, Qt::EditRole));
    };

    fixture.selectTest(0);
    typeCurrent(0, 150);
    fixture.selectTest(1);
    typeCurrent(1, 10);
    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QVERIFY(fixture.dialogs.shown.isEmpty());

    // The first step as runFromStartToResults works it out; 10 A after it is 4.5 mV RMS, far
    // under the reset level, so the contact drops out as it does without current.
    const auto expected = ExpectedTrip::records({{{2000, 0, 0}, {120, 0, 0}, 48000}, {{10, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(ExpectedTrip::timesText(expected[0]), QStringLiteral("0.000\n0.103"));
    const auto showsTheRun = [&](int step) {
        QCOMPARE(fixture.stepView(step)->model()->index(0, 15).data().toString(),
                 ExpectedTrip::timesText(expected[size_t(step)]));
    };
    const Project& project = window.currentProject();
    showsTheRun(0);
    showsTheRun(1);
    QCOMPARE(fixture.testRow(1)[4], QStringLiteral("Есть"));
    QVERIFY(fixture.action("actionEditUndo")->isEnabled());

    // The user looks at the other test; undo goes back to the step of the last edit.
    fixture.selectTest(0);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(project.activeTestIndex, 1);
    QCOMPARE(fixture.stepTable()->selectionModel()->selectedRows().value(0).row(), 1);
    QCOMPARE(project.tests[1].step(1)->currentARms, 0);
    QCOMPARE(project.tests[1].step(1)->blockStatesCount, 0);
    QCOMPARE(fixture.stepView(1)->model()->index(0, 15).data().toString(), QString());
    showsTheRun(0);
    QCOMPARE(fixture.testRow(1)[4], QStringLiteral("Нет"));

    // The edit before it was in the other test, which it makes active; the run's results stay.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(project.activeTestIndex, 0);
    QCOMPARE(project.tests[0].step(0)->currentARms, 100);
    QCOMPARE(project.tests[1].step(0)->blockStatesCount, 2);
    QCOMPARE(project.tests[1].step(0)->blockStates[1].time, expected[0][1].time);

    // Redone, the values are those the run played: its results are back with them.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(project.activeTestIndex, 1);
    QCOMPARE(project.tests[1].step(1)->currentARms, 10);
    showsTheRun(0);
    showsTheRun(1);
    QCOMPARE(fixture.testRow(1)[4], QStringLiteral("Есть"));
}

// The second module of the crate reports version 23: the engine plays the master alone. A test
// whose trip step also sets UR is refused in the run's error box and plays nothing; its
// results stay as they were, so it never shows "Пройден" for what did not play.
void TestMainWindowRun::testOfAnAbsentSlaveIsRefused()
{
    vmksim::BenchSpec bench = vmksim::defaultBench();
    bench.crates[0].modules[1].version = 23;
    SimulatedCrate oldSlave(bench);
    QVERIFY2(oldSlave.isRunning(), oldSlave.error.c_str());
    WindowFixture fixture(oldSlave.address());
    Test test("Перегрузка с UR");
    test.addStep(playedStep(2000, 1.0f, 120));
    test.step(0)->voltageRRms = 57;
    test.step(0)->expectedChange = ExpectedChange::Trip;
    test.step(0)->expectedTime = 0.1;
    test.step(0)->tolerancePlus = 0.03;
    Test masterOnly("Перегрузка");
    masterOnly.addStep(*test.step(0));
    masterOnly.step(0)->voltageRRms = 0;
    QVERIFY(!fixture.rememberProject(project("p", {test, masterOnly})).isEmpty());
    MainWindow& window = fixture.open();
    QTRY_COMPARE(statusText(window), QStringLiteral("Найден крейт SIM-CRATE-01 с одним модулем VMK70 SIM-VMK70-01"));

    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"critical"}));
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Ошибка в тесте"));
    QCOMPARE(fixture.dialogs.shown.first().text,
             QStringLiteral("Тест использует выход UR дополнительного модуля VMK70, а модуль в слоте 2 не подходит: "
                            "версия 23, нужна не ниже 24"));
    QCOMPARE(window.currentProject().tests[0].step(0)->blockStatesCount, 0);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
    QVERIFY(fixture.action("actionTestRun")->isEnabled());

    // The same trip without UR plays on the master alone and passes.
    fixture.dialogs.shown.clear();
    fixture.selectTest(1);
    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!inRunState(fixture), kRunTimeoutMs);
    QVERIFY(fixture.dialogs.shown.isEmpty());
    QCOMPARE(fixture.testRow(1)[4], QStringLiteral("Пройден"));
}

QTEST_MAIN(TestMainWindowRun)
#include "tst_mainwindowrun.moc"
