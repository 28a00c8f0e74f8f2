// A newcomer's first hour, through the window only, under a real X server and against the
// simulated crate running as a process of its own: a project made from nothing, typed in,
// run, saved and reopened; a COMTRADE recording played; a fault of the crate; a run stopped.

#include "crateprocess.h"
#include "programwindow.h"

#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "tests/common/expectedtrip.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QDialog>
#include <QDialogButtonBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

constexpr int kHardwareMs = 30000;
constexpr int kRunMs = 120000;
const char* const kTwoModules =
    "Найден крейт SIM-CRATE-01 с модулями VMK70 SIM-VMK70-01 (основной) и SIM-VMK70-02 (дополнительный)";

const QKeySequence kNewProject(Qt::CTRL + Qt::Key_N);
const QKeySequence kOpenProject(Qt::CTRL + Qt::Key_O);
const QKeySequence kSaveProject(Qt::CTRL + Qt::Key_S);
const QKeySequence kExit(Qt::CTRL + Qt::Key_Q);
const QKeySequence kAddTest(Qt::CTRL + Qt::Key_Y);
const QKeySequence kAddStep(Qt::CTRL + Qt::SHIFT + Qt::Key_N);
const QKeySequence kAddComtrade(Qt::CTRL + Qt::Key_M);
const QKeySequence kComtradeChannels(Qt::CTRL + Qt::SHIFT + Qt::Key_M);
const QKeySequence kRun(Qt::CTRL + Qt::Key_G);
const QKeySequence kStop(Qt::CTRL + Qt::Key_H);
const QKeySequence kInsertStep(Qt::CTRL + Qt::Key_I);
const QKeySequence kStepUp(Qt::CTRL + Qt::SHIFT + Qt::Key_Up);
const QKeySequence kUndo(Qt::CTRL + Qt::Key_Z);

// Columns of a step's table.
constexpr int kIa = 1;
constexpr int kIb = 2;
constexpr int kIc = 3;
constexpr int kDuration = 14;
constexpr int kTimes = 15;
constexpr int kStates = 16;
constexpr int kExpected = 25;
constexpr int kNominal = 26;
constexpr int kTolerance = 27;
constexpr int kVerdict = 29;
constexpr int kEndOnContact = 30;

struct Cell {
    int row;
    int column;
    const char* text;
};

Project savedProject(const QString& fileName)
{
    Project project;
    if (ProjectFile::load(fileName, ProjectCipher(BuildConfig::kProjectKey), project) != ProjectFile::LoadResult::Loaded)
        return Project(QByteArray());
    return project;
}

} // namespace

class TestFirstHour : public QObject {
    Q_OBJECT

private slots:
    void manualTestFromNothingToReopenedResults();
    void comtradeRecordingWithChosenChannels();
    void crateFaultEndsTheRunWithItsMessage_data();
    void crateFaultEndsTheRunWithItsMessage();
    void stopDuringALongRun();
    void demoVerdictsFollowTheAssessment();
    void eightStepsReorderedAndRunOnALaptopScreen();

private:
    // A new project with one test of the given steps, each typed cell by cell.
    static void typeNewTest(ProgramWindow& user, const std::vector<std::vector<Cell>>& steps);
    // Run and wait for the window to come back.
    static void runToIdle(ProgramWindow& user);
};

void TestFirstHour::typeNewTest(ProgramWindow& user, const std::vector<std::vector<Cell>>& steps)
{
    user.press(kNewProject);
    QCOMPARE(user.window().windowTitle(), QStringLiteral("Relvex - Новый проект"));
    QCOMPARE(user.testCount(), 0);
    user.click("pushButtonTestAdd");
    QCOMPARE(user.testRow(0).mid(1, 2), QStringList({"Новый тест 1", "Не задан"}));
    for (size_t i = 0; i < steps.size(); ++i)
        user.press(kAddStep);
    QCOMPARE(user.stepTable()->rowCount(), int(steps.size()));
    QCOMPARE(user.testRow(0).mid(2), QStringList({"Заданная вручную последовательность", "-", "Нет"}));
    for (size_t step = 0; step < steps.size(); ++step) {
        for (const Cell& cell : steps[step]) {
            // The duration is reached with the edit key, everything else with a double click.
            QVERIFY(user.typeIntoStep(int(step), cell.row, cell.column, QString::fromUtf8(cell.text),
                                      cell.column == kDuration));
            QCOMPARE(user.stepCell(int(step), cell.row, cell.column), QString::fromUtf8(cell.text));
        }
    }
}

void TestFirstHour::runToIdle(ProgramWindow& user)
{
    QVERIFY(user.action("actionTestRun")->isEnabled());
    user.press(kRun);
    QVERIFY(!user.idle());
    QTRY_VERIFY_WITH_TIMEOUT(user.idle(), kRunMs);
}

void TestFirstHour::manualTestFromNothingToReopenedResults()
{
    CrateProcess crate;
    QVERIFY2(crate.isListening(), qPrintable(crate.log()));
    ProgramWindow user(crate.address());
    QVERIFY(user.start());
    QTRY_COMPARE_WITH_TIMEOUT(user.statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);

    // Balanced currents under the pickup, a fault of 2000 A on phase A, balanced again.
    const std::vector<Cell> balanced{{0, kIa, "400"}, {0, kIb, "400"}, {0, kIc, "400"}, {1, kIb, "-120"}, {1, kIc, "120"}};
    std::vector<Cell> fault = balanced;
    fault[0].text = "2000";
    fault.push_back({1, kIa, "-60"});
    fault.push_back({0, kDuration, "1.5"});
    typeNewTest(user, {balanced, fault, balanced});
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(user.window().windowTitle().endsWith(QLatin1Char('*')));

    // Saved before the run: the dialog's name gets its suffix, and the file holds what was typed.
    user.dialogs.fileNames.enqueue(user.path(QStringLiteral("first-hour")));
    user.press(kSaveProject);
    const QString file = user.path(QStringLiteral("first-hour.prj"));
    QCOMPARE(user.window().windowTitle(), QStringLiteral("Relvex - Новый проект (%1)").arg(file));
    const Project typed = savedProject(file);
    QCOMPARE(typed.tests.size(), size_t(1));
    QCOMPARE(typed.tests[0].stepCount(), quint16(3));
    const ManualStep& faultStep = *typed.tests[0].step(1);
    QCOMPARE(faultStep.currentARms, 2000);
    QCOMPARE(faultStep.currentAPhase, qint16(-60));
    QCOMPARE(faultStep.currentCPhase, qint16(120));
    QCOMPARE(faultStep.timeout, 1.5f);

    // What the device must answer, from what was typed and the new project's sensors (Rogowski
    // coils of 0.45 V/kA on the direct outputs): 400 A gives 0.18 V RMS, under the 0.45 V pickup;
    // 2000 A gives 2000 × √2 × 0.45 / 1000 = 1.27 V peak, 0.9 V RMS. The window of one period
    // passes the pickup 3 ms into the fault and the device operates 100 ms later; back at 400 A
    // the window falls under the reset level within a period and the contact drops out 20 ms
    // after that. Durations in samples: 1 s and 1.5 s are 10 and 15 blocks of 4800.
    QCOMPARE(typed.settings.multPhaseCurrentA, 0.45f);
    QCOMPARE(typed.settings.multPhaseCurrentB, 0.45f);
    QCOMPARE(typed.settings.multPhaseCurrentC, 0.45f);
    QCOMPARE(typed.settings.sensorTypePhaseCurrent, qint32(RogowskiDifferentiating));
    QVERIFY(!typed.settings.currentAOutDiv && !typed.settings.currentBOutDiv && !typed.settings.currentCOutDiv);
    const auto expected = ExpectedTrip::records({{{400, 400, 400}, {0, -120, 120}, 48000},
                                                 {{2000, 400, 400}, {-60, -120, 120}, 72000},
                                                 {{400, 400, 400}, {0, -120, 120}, 48000}});
    QCOMPARE(expected.size(), size_t(3));
    QCOMPARE(ExpectedTrip::timesText(expected[0]), QStringLiteral("0.000"));
    QCOMPARE(ExpectedTrip::statesText(expected[0]), QStringLiteral("Вкл"));
    QCOMPARE(ExpectedTrip::timesText(expected[1]), QStringLiteral("0.000\n0.103"));
    QCOMPARE(ExpectedTrip::statesText(expected[1]), QStringLiteral("Вкл\nОткл"));
    QCOMPARE(ExpectedTrip::timesText(expected[2]), QStringLiteral("0.000\n0.034"));
    QCOMPARE(ExpectedTrip::statesText(expected[2]), QStringLiteral("Откл\nВкл"));

    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(user.dialogs.kinds(), QStringList({"save"}));
    for (int step = 0; step < 3; ++step) {
        QCOMPARE(user.stepCell(step, 0, kTimes), ExpectedTrip::timesText(expected[size_t(step)]));
        QCOMPARE(user.stepCell(step, 0, kStates), ExpectedTrip::statesText(expected[size_t(step)]));
    }
    QCOMPARE(user.testRow(0).mid(3), QStringList({"+", "Есть"}));
    QVERIFY(user.window().windowTitle().endsWith(QLatin1Char('*')));

    // Saved into the same file without a dialog, then the program is ended.
    user.press(kSaveProject);
    QVERIFY(!user.window().windowTitle().endsWith(QLatin1Char('*')));
    const Project run = savedProject(file);
    for (quint16 step = 0; step < 3; ++step) {
        const ManualStep& saved = *run.tests[0].step(step);
        QCOMPARE(size_t(saved.blockStatesCount), expected[step].size());
        for (int k = 0; k < saved.blockStatesCount; ++k) {
            QCOMPARE(saved.blockStates[k].time, expected[step][size_t(k)].time);
            QCOMPARE(saved.blockStates[k].state, expected[step][size_t(k)].state);
        }
    }
    user.press(kExit);
    QVERIFY(!user.window().isVisible());
    QCOMPARE(user.dialogs.kinds(), QStringList({"save"}));
    user.end();

    // The next start finds the project where it was left, with its results.
    QVERIFY(user.start());
    QCOMPARE(user.window().windowTitle(), QStringLiteral("Relvex - Новый проект (%1)").arg(file));
    QCOMPARE(user.testRow(0).mid(1), QStringList({"Новый тест 1", "Заданная вручную последовательность", "+", "Есть"}));
    QCOMPARE(user.stepCell(1, 0, kTimes), ExpectedTrip::timesText(expected[1]));
    QTRY_COMPARE_WITH_TIMEOUT(user.statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);

    // A new project empties the window; opening the file brings the results back.
    user.press(kNewProject);
    QCOMPARE(user.testCount(), 0);
    QCOMPARE(user.stepTable()->rowCount(), 0);
    user.dialogs.fileNames.enqueue(file);
    user.press(kOpenProject);
    QCOMPARE(user.dialogs.kinds(), QStringList({"save", "open"}));
    QCOMPARE(user.window().windowTitle(), QStringLiteral("Relvex - Новый проект (%1)").arg(file));
    for (int step = 0; step < 3; ++step)
        QCOMPARE(user.stepCell(step, 0, kStates), ExpectedTrip::statesText(expected[size_t(step)]));
}

void TestFirstHour::comtradeRecordingWithChosenChannels()
{
    const QString recording = QStringLiteral(RELVEX_SOURCE_DIR "/examples/fault-recording.cfg");
    CrateProcess crate;
    QVERIFY2(crate.isListening(), qPrintable(crate.log()));
    ProgramWindow user(crate.address());
    QVERIFY(user.start());
    QTRY_COMPARE_WITH_TIMEOUT(user.statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);

    user.press(kNewProject);
    user.press(kAddTest);
    user.press(kAddComtrade);
    QCOMPARE(user.testRow(0).mid(2), QStringList({"Сигналы из comtrade файла", "-", "Нет"}));
    StepTableProbe* row = user.stepTable();
    QCOMPARE(row->rowCount(), 1);
    QCOMPARE(row->item(0, 1)->text(), QString());

    // The file is chosen with a double click on its cell.
    user.dialogs.fileNames.enqueue(recording);
    user.doubleClickCell(row, 0, 1);
    QCOMPARE(user.dialogs.kinds(), QStringList({"open"}));
    QCOMPARE(row->item(0, 1)->text(), recording);

    // The channels: the recording's currents and voltages on the outputs of the same names;
    // the zero-sequence current and the second voltage set stay without a channel.
    const QStringList chosen{"IA", "IB", "IC", "", "UA", "UB", "UC", "", "", ""};
    QStringList offered;
    const auto chooseChannels = [&](QDialog& dialog) {
        auto* channels = dialog.findChild<QTableWidget*>(QStringLiteral("tableWidgetComtradeChannels"));
        QVERIFY(channels);
        QCOMPARE(channels->rowCount(), 10);
        for (int k = 0; k < chosen.size(); ++k) {
            if (!chosen[k].isEmpty())
                QVERIFY2(user.chooseInCell(channels, k, 2, chosen[k]), qPrintable(chosen[k]));
        }
        for (int k = 0; k < chosen.size(); ++k)
            offered << channels->item(k, 2)->text();
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Выбрать"));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    };
    QVERIFY(user.inDialog(kComtradeChannels, chooseChannels));
    QCOMPARE(offered, chosen);
    QVERIFY(user.window().windowTitle().endsWith(QLatin1Char('*')));

    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(user.dialogs.kinds(), QStringList({"open"}));
    QCOMPARE(user.testRow(0).mid(3), QStringList({"+", "Есть"}));
    // Load, a fault of 2400 A on phase A from 0.5 s to 1.1 s, load again. The device operates
    // 100 ms after its measuring window sees the fault (at once: a new project's current
    // sensors differentiate, and the jump at the fault's start is a spike), and drops out 20 ms
    // after the window of one period has let go of the fault.
    const QStringList times = row->item(0, 2)->text().split(QLatin1Char('\n'));
    QCOMPARE(row->item(0, 3)->text(), QStringLiteral("Вкл\nОткл\nВкл"));
    QCOMPARE(times.size(), 3);
    QCOMPARE(times[0], QStringLiteral("0.000"));
    QVERIFY2(times[1].toDouble() > 0.59 && times[1].toDouble() < 0.62, qPrintable(times.join(" ")));
    QVERIFY2(times[2].toDouble() > 1.12 && times[2].toDouble() < 1.16, qPrintable(times.join(" ")));
}

void TestFirstHour::crateFaultEndsTheRunWithItsMessage_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details"); // what the box's «Подробности» begin with; empty: none

    QTest::newRow("slave refuses to arm") << "2" << R"({"startRequest": true})"
                                          << "Невозможен синхронный запуск модулей" << "";
    QTest::newRow("master refuses data")
        << "1" << R"({"sendFailAfter": 3})"
        << "Основной модуль VMK70 не принял сигнал, тест прерван. Выберите «Проект › Найти модули» и запустите тест "
           "снова."
        << "Master data send error ";
}

void TestFirstHour::crateFaultEndsTheRunWithItsMessage()
{
    QFETCH(QString, slot);
    QFETCH(QString, faults);
    QFETCH(QString, message);
    QFETCH(QString, details);

    CrateProcess crate;
    QVERIFY2(crate.isListening(), qPrintable(crate.log()));
    ProgramWindow user(crate.address());
    QVERIFY(user.start());
    QTRY_COMPARE_WITH_TIMEOUT(user.statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);
    typeNewTest(user, {{{0, kIa, "400"}, {0, kDuration, "3"}}});
    QVERIFY(!QTest::currentTestFailed());

    QVERIFY(crate.control({"fault", "SIM-CRATE-01", slot, faults}));
    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(user.dialogs.kinds(), QStringList({"critical"}));
    QCOMPARE(user.dialogs.shown.first().title, QStringLiteral("Ошибка в тесте"));
    QCOMPARE(user.dialogs.shown.first().text, message);
    const QString shownDetails = user.dialogs.shown.first().details;
    QVERIFY2(details.isEmpty() ? shownDetails.isEmpty() : shownDetails.startsWith(details), qPrintable(shownDetails));
    QVERIFY(user.testsList()->isEnabled());
    QVERIFY(user.action("actionTestReset")->isEnabled());

    // The fault switched off again, the same window runs the test to its results.
    QVERIFY(crate.control({"fault", "SIM-CRATE-01", slot, "{}"}));
    user.dialogs.shown.clear();
    user.dialogs.answers.enqueue(QMessageBox::Yes);
    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!user.dialogs.kinds().contains(QStringLiteral("critical")));
    QCOMPARE(user.testRow(0)[4], QStringLiteral("Есть"));
    QCOMPARE(user.stepCell(0, 0, kStates), QStringLiteral("Вкл"));
}

void TestFirstHour::stopDuringALongRun()
{
    CrateProcess crate;
    QVERIFY2(crate.isListening(), qPrintable(crate.log()));
    ProgramWindow user(crate.address());
    QVERIFY(user.start());
    QTRY_COMPARE_WITH_TIMEOUT(user.statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);
    typeNewTest(user, {{{0, kIa, "2000"}, {0, kDuration, "30"}}, {{0, kIa, "400"}}, {{0, kIa, "400"}}});
    QVERIFY(!QTest::currentTestFailed());

    user.press(kRun);
    QTRY_VERIFY_WITH_TIMEOUT(user.action("actionTestStop")->isEnabled(), kRunMs);
    QVERIFY(!user.indicatorIdle());
    // The first of three steps plays, and the bar moves while it does: 1 % of the 32 s of the
    // run is 0.32 s in.
    QTRY_VERIFY_WITH_TIMEOUT(user.window().findChild<QProgressBar*>()->value() >= 1, kRunMs);
    // Stop asks nothing: a question left open would let the current flow on.
    user.press(kStop);
    QCOMPARE(user.dialogs.kinds(), QStringList());
    QVERIFY(!user.action("actionTestStop")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(user.idle(), kRunMs);

    QCOMPARE(user.dialogs.kinds(), QStringList());
    QCOMPARE(user.stepTable()->rowCount(), 3);
    // The first step shows where the run ended; the others did not play.
    QVERIFY(user.stepCell(0, 0, kStates).endsWith(QStringLiteral("\nПрерван")));
    for (int step = 1; step < 3; ++step) {
        QCOMPARE(user.stepCell(step, 0, kTimes), QString());
        QCOMPARE(user.stepCell(step, 0, kStates), QString());
    }
    QCOMPARE(user.testRow(0)[4], QStringLiteral("Прерван"));
    QVERIFY(!crate.anyModuleRunning());
}

void TestFirstHour::demoVerdictsFollowTheAssessment()
{
    CrateProcess crate;
    QVERIFY2(crate.isListening(), qPrintable(crate.log()));
    ProgramWindow user(crate.address());
    QVERIFY(user.start());
    QTRY_COMPARE_WITH_TIMEOUT(user.statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);
    user.dialogs.fileNames.enqueue(QStringLiteral(RELVEX_BINARY_DIR "/examples/demo.prj"));
    user.press(kOpenProject);
    QCOMPARE(user.testCount(), 5);

    // The trip test expects no change under load, a trip 0.100 s −0/+30 ms into the fault and
    // the reset on the return as the default device gives them; the test below the pickup
    // expects no change at all. Both pass on the simulated bench.
    QCOMPARE(user.stepCell(1, 0, kExpected), QStringLiteral("Откл"));
    QCOMPARE(user.stepCell(1, 0, kNominal), QStringLiteral("0.100"));
    QCOMPARE(user.stepCell(1, 1, kTolerance), QStringLiteral("+0.030"));
    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(user.testRow(0)[4], QStringLiteral("Пройден"));
    for (int step = 0; step < 3; ++step)
        QVERIFY2(user.stepCell(step, 0, kVerdict).startsWith(QStringLiteral("✓")), qPrintable(user.stepCell(step, 0, kVerdict)));

    // The nominal trip time moved to 0.300 s: the same trip is now 200 ms early and the test
    // fails, without a new run.
    const QString times = user.stepCell(1, 0, kTimes);
    QVERIFY(user.typeIntoStep(1, 0, kNominal, QStringLiteral("0.3")));
    QCOMPARE(user.stepCell(1, 0, kNominal), QStringLiteral("0.300"));
    QVERIFY2(user.stepCell(1, 0, kVerdict).startsWith(QStringLiteral("✗ -19")), qPrintable(user.stepCell(1, 0, kVerdict)));
    QCOMPARE(user.testRow(0)[4], QStringLiteral("Не пройден"));
    QCOMPARE(user.stepCell(1, 0, kTimes), times);

    user.clickCell(user.testsList(), 1, 1);
    QCOMPARE(user.testRow(1)[4], QStringLiteral("Нет"));
    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(user.testRow(1)[4], QStringLiteral("Пройден"));
    QCOMPARE(user.testRow(0)[4], QStringLiteral("Не пройден"));

    // The auto-reclose test: both faults are marked to end on their trips, the dead time between
    // them is not. Each fault records its trip 0.103 s in and ends on it well before its 2-s
    // limit; both trips pass their assessment.
    user.clickCell(user.testsList(), 3, 1);
    for (int fault : {1, 3}) {
        QCOMPARE(user.stepCell(fault, 0, kEndOnContact), QString());
        QVERIFY(user.stepView(fault)->model()->index(0, kEndOnContact).data(Qt::CheckStateRole) == Qt::Checked);
    }
    QVERIFY(user.stepView(2)->model()->index(0, kEndOnContact).data(Qt::CheckStateRole) == Qt::Unchecked);
    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(user.testRow(3)[4], QStringLiteral("Пройден"));
    for (int fault : {1, 3}) {
        const QStringList times = user.stepCell(fault, 0, kTimes).split(QLatin1Char('\n'));
        QCOMPARE(user.stepCell(fault, 0, kStates), QStringLiteral("Вкл\nОткл\nконец по БК"));
        QCOMPARE(times.size(), 3);
        QCOMPARE(times[1], QStringLiteral("0.103"));
        const double ended = times[2].toDouble();
        QVERIFY2(ended > 0.103 && ended < 0.103 + 0.25, qPrintable(times[2]));
        QVERIFY(user.stepCell(fault, 0, kVerdict).startsWith(QStringLiteral("✓")));
    }
    QCOMPARE(user.stepCell(2, 0, kStates), QStringLiteral("Откл\nВкл"));
    QVERIFY(user.testsList()->item(3, 4)->toolTip().startsWith(QStringLiteral("Шаг 2: конец по БК через 0.")));

    // The pickup search of the overcurrent stage plays from the window as well and passes: the
    // default device picks up at 1000 A and drops off at 950 A, within the stage's tolerances.
    user.clickCell(user.testsList(), 4, 1);
    QCOMPARE(user.testRow(4)[2], QStringLiteral("Поиск уставки"));
    QCOMPARE(user.testRow(4)[4], QStringLiteral("Нет"));
    runToIdle(user);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(user.testRow(4)[4], QStringLiteral("Пройден"));
    QCOMPARE(user.testRow(3)[4], QStringLiteral("Пройден"));
    QCOMPARE(user.dialogs.kinds(), QStringList({"open"}));
}

void TestFirstHour::eightStepsReorderedAndRunOnALaptopScreen()
{
    CrateProcess crate;
    QVERIFY2(crate.isListening(), qPrintable(crate.log()));
    ProgramWindow user(crate.address());
    // Eight steps of 0.2 s, a fault of 2000 A in every other one, in a project the program
    // reopens; each step's current tells it apart.
    Test test(QByteArray("Восемь ступеней"));
    for (int k = 0; k < 8; ++k) {
        ManualStep step;
        step.currentARms = k % 2 == 0 ? 2000 + k : k;
        step.timeout = 0.2f;
        test.addStep(step);
    }
    Project project(QByteArray("Ноутбук"));
    project.tests = {test};
    project.activeTestIndex = 0;
    const QString file = user.path(QStringLiteral("laptop.prj"));
    QCOMPARE(ProjectFile::save(project, ProjectCipher(BuildConfig::kProjectKey), file), ProjectFile::SaveResult::Saved);
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
        settings.setValue(QStringLiteral("ProjectFileNameLast"), file);
    }
    QVERIFY(user.start());
    user.window().setGeometry(0, 0, 1366, 768);
    QTRY_COMPARE(user.window().size(), QSize(1366, 768));
    QTRY_COMPARE_WITH_TIMEOUT(user.statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);
    QCOMPARE(user.stepTable()->rowCount(), 8);

    // The last step moved up by its keys, a step inserted above it (going on from the step
    // before it, of 5 A), and both undone.
    user.clickCell(user.stepView(7), 0, kIa);
    user.press(kStepUp);
    QCOMPARE(user.stepCell(6, 0, kIa), QStringLiteral("7"));
    QCOMPARE(user.stepCell(7, 0, kIa), QStringLiteral("2006"));
    user.press(kInsertStep);
    QCOMPARE(user.stepTable()->rowCount(), 9);
    QCOMPARE(user.stepCell(6, 0, kIa), QStringLiteral("5"));
    QCOMPARE(user.stepTable()->selectionModel()->selectedRows().value(0).row(), 6);
    user.press(kUndo);
    user.press(kUndo);
    QVERIFY(user.window().currentProject().tests == project.tests);
    QCOMPARE(user.stepTable()->selectionModel()->selectedRows().value(0).row(), 7);

    runToIdle(user);
    QVERIFY(user.window().currentProject().tests[0].step(7)->blockStatesCount > 0);

    // The step played last, its times and contact states, and the headings above them are in
    // view of the rebuilt table.
    StepTableProbe* table = user.stepTable();
    StepLines* last = user.stepView(7);
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 7);
    const QRect viewport(table->viewport()->mapTo(&user.window(), QPoint(0, 0)), table->viewport()->size());
    QVERIFY(user.window().rect().contains(viewport));
    const auto* headings = table->findChild<QHeaderView*>(QStringLiteral("stepHeader"));
    QVERIFY(headings && headings->isVisible());
    for (int column : {kTimes, kStates}) {
        const QRect cell = last->visualRect(last->model()->index(0, column));
        const QRect shown(last->viewport()->mapTo(&user.window(), cell.topLeft()), cell.size());
        QVERIFY2(viewport.contains(shown), qPrintable(QStringLiteral("column %1 at %2,%3 %4x%5")
                                                          .arg(column).arg(shown.x()).arg(shown.y())
                                                          .arg(shown.width()).arg(shown.height())));
        QVERIFY(!user.stepCell(7, 0, column).isEmpty());
        const int heading = headings->mapTo(&user.window(), QPoint(headings->sectionViewportPosition(column), 0)).x();
        QCOMPARE(heading, shown.x());
        QVERIFY(headings->mapTo(&user.window(), QPoint(0, headings->height())).y() <= viewport.top());
    }
}

QTEST_MAIN(TestFirstHour)
#include "tst_firsthour.moc"
