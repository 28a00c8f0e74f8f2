// A run that nothing the user does can disturb, through the window only, under a real X server
// and against the simulated crate running as a process of its own: every action of the window
// is tried by its key (or by its menu entry, where it has no key) while one long run plays, and
// only Stop, the view switches, Help and About answer. Then Esc stops the run.

#include "crateprocess.h"
#include "programwindow.h"

#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

constexpr int kHardwareMs = 30000;
constexpr int kRunMs = 120000;
// After a key, time for whatever it might start to show.
constexpr int kSettleMs = 150;
const char* const kTwoModules =
    "Найден крейт SIM-CRATE-01 с модулями VMK70 SIM-VMK70-01 (основной) и SIM-VMK70-02 (дополнительный)";

// What stays usable while a run plays: Stop, the view switches, Help and About.
const QStringList kUsable = {"actionTestStop",          "actionViewMainToolBar",    "actionViewProjectToolBar", "actionViewToolBarManageTests",
                             "actionViewToolBarTestEdit", "actionViewToolBarTestExec", "actionViewAllToolbars",
                             "actionHelp",              "actionAbout"};

QByteArray fileBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A step of 2000 A for five minutes, far longer than the keys take; a second test with a
// step, and a test without a signal.
Project benchProject()
{
    ManualStep fault;
    fault.currentARms = 2000;
    fault.timeout = 300.0f;
    Test running(QByteArray("Долгий"));
    running.addStep(fault);
    ManualStep quiet;
    quiet.currentARms = 400;
    Test other(QByteArray("Другой"));
    other.addStep(quiet);
    Project project(QByteArray("Стенд"));
    project.tests = {running, other, Test(QByteArray("Пустой"))};
    project.activeTestIndex = 0;
    return project;
}

} // namespace

class TestUndisturbedRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyActionDuringTheRun_data();
    void everyActionDuringTheRun();
    void controlsDuringTheRun();
    void escStopsTheRun();
    void cleanupTestCase();

private:
    // What the run must leave as it is; checked after every key.
    void checkUndisturbed();
    // Closes any modal dialog a key opened, so that a leak fails the test instead of holding it.
    void closeStrayDialogs();

    std::unique_ptr<CrateProcess> crate;
    std::unique_ptr<ProgramWindow> user;
    QString file;
    QByteArray fileBefore;
    Project projectWhileRunning;
    QStringList strayDialogs;
    QTimer strayWatch;
};

void TestUndisturbedRun::initTestCase()
{
    crate = std::make_unique<CrateProcess>();
    QVERIFY2(crate->isListening(), qPrintable(crate->log()));
    user = std::make_unique<ProgramWindow>(crate->address());
    file = user->path(QStringLiteral("bench.prj"));
    QCOMPARE(ProjectFile::save(benchProject(), ProjectCipher(BuildConfig::kProjectKey), file), ProjectFile::SaveResult::Saved);
    fileBefore = fileBytes(file);
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
        settings.setValue(QStringLiteral("ProjectFileNameLast"), file);
    }
    QVERIFY(user->start());
    QCOMPARE(user->testCount(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(user->statusText(), QString::fromUtf8(kTwoModules), kHardwareMs);

    strayWatch.setInterval(20);
    connect(&strayWatch, &QTimer::timeout, this, &TestUndisturbedRun::closeStrayDialogs);
    strayWatch.start();

    user->press(QKeySequence(Qt::CTRL + Qt::Key_G));
    QTRY_VERIFY_WITH_TIMEOUT(user->action("actionTestStop")->isEnabled(), kRunMs);
    // The step plays once the status line counts its time against the run's five minutes.
    const QLabel* runTime = user->window().findChild<QLabel*>(QStringLiteral("labelRunTime"));
    QVERIFY(runTime);
    const QRegularExpression counting(QStringLiteral("^Время теста: 0:\\d\\d\\.\\d / 5:00\\.0$"));
    QTRY_VERIFY2_WITH_TIMEOUT(counting.match(runTime->text()).hasMatch(), qPrintable(runTime->text()), kRunMs);
    QVERIFY(crate->anyModuleRunning());
    projectWhileRunning = user->window().currentProject();
    QVERIFY(user->window().isModified());
}

void TestUndisturbedRun::closeStrayDialogs()
{
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        strayDialogs << dialog->objectName();
        dialog->reject();
    }
}

void TestUndisturbedRun::checkUndisturbed()
{
    MainWindow& window = user->window();
    QVERIFY(window.isVisible());
    QVERIFY2(strayDialogs.isEmpty(), qPrintable(strayDialogs.join(QLatin1Char(' '))));
    QCOMPARE(user->dialogs.kinds(), QStringList());
    // The project as the run began, the title still marked, the file as it was.
    QVERIFY(window.currentProject() == projectWhileRunning);
    QCOMPARE(window.currentProjectFileName(), file);
    QVERIFY(window.isModified());
    QVERIFY(window.windowTitle().endsWith(QLatin1Char('*')));
    QCOMPARE(fileBytes(file), fileBefore);
    // The run plays on.
    QVERIFY(!user->indicatorIdle());
    QVERIFY(user->action("actionTestStop")->isEnabled());
    QVERIFY(!user->action("actionTestRun")->isEnabled());
    QCOMPARE(user->testCount(), 3);
    QCOMPARE(user->stepTable()->rowCount(), 1);
}

void TestUndisturbedRun::everyActionDuringTheRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    int count = 0;
    for (const QAction* action : user->window().findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Stop ends the run; it comes last, by Esc.
        if (action->objectName().isEmpty() || action->objectName() == QLatin1String("actionTestStop"))
            continue;
        ++count;
        QTest::newRow(qPrintable(action->objectName())) << action->objectName() << kUsable.contains(action->objectName());
    }
    QCOMPARE(count, 37);
}

void TestUndisturbedRun::everyActionDuringTheRun()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QAction* action = user->action(qPrintable(name));
    QVERIFY(action);
    const QList<QKeySequence> keys = action->shortcuts();
    const bool checkedBefore = action->isChecked();

    for (const QKeySequence& key : keys) {
        user->press(key);
        QTest::qWait(kSettleMs);
    }
    if (keys.isEmpty()) {
        // Without a key, the user reaches the action through its menu.
        QMenu* menu = nullptr;
        for (QWidget* widget : action->associatedWidgets())
            menu = menu ? menu : qobject_cast<QMenu*>(widget);
        QVERIFY(menu);
        const bool chosen = user->chooseFromMenu(qPrintable(menu->objectName()), qPrintable(name));
        QCOMPARE(chosen, usable);
        QTest::qWait(kSettleMs);
    }

    if (name == QLatin1String("actionAbout")) {
        QCOMPARE(user->dialogs.kinds(), QStringList{"about"});
        user->dialogs.shown.clear();
    } else if (action->isCheckable() && name != QLatin1String("actionHideSomeResults") && !keys.isEmpty()) {
        // A view switch answers: pressed once, its panel goes; pressed again, it is back.
        QCOMPARE(action->isChecked(), !checkedBefore);
        for (const QKeySequence& key : keys)
            user->press(key);
        QCOMPARE(action->isChecked(), checkedBefore);
    }
    checkUndisturbed();
    if (name == QLatin1String("actionHelp")) {
        // Not offered by the form at all; the run leaves it so.
        QVERIFY(!action->isVisible());
        QVERIFY(!action->isEnabled());
    } else {
        QCOMPARE(action->isEnabled(), usable);
    }
}

void TestUndisturbedRun::controlsDuringTheRun()
{
    MainWindow& window = user->window();
    // The buttons of the tests list, the list itself, the name field, the step table and the
    // projects tree take no click, no typing and no activation.
    for (const char* button : {"pushButtonTestAdd", "pushButtonTestCopy", "pushButtonTestRemove", "pushButtonProjectClear"}) {
        user->click(button);
        QTest::qWait(kSettleMs);
    }
    user->clickCell(user->testsList(), 1, 1);
    user->doubleClickCell(user->testsList(), 1, 1);
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("lineEditActiveTest"));
    QVERIFY(!name->isEnabled());
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, QStringLiteral("renamed"));
    QTest::keyClick(name, Qt::Key_Enter);
    StepLines* step = user->stepView(0);
    QVERIFY(!step->isEnabled());
    user->doubleClickCell(step, 0, 1);
    QTest::keyClicks(step->view(), QStringLiteral("5"));
    QTest::keyClick(step->view(), Qt::Key_Enter);
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("projectsTreeWidget"));
    QVERIFY(!tree->isEnabled());
    QTest::keyClick(tree, Qt::Key_Enter);
    QTest::qWait(kSettleMs);
    QCOMPARE(user->testsList()->selectionModel()->selectedRows().first().row(), 0);
    checkUndisturbed();
}

void TestUndisturbedRun::escStopsTheRun()
{
    user->press(QKeySequence(Qt::Key_Escape));
    // No question; the run of five minutes ends with the engine's last report, at once.
    QCOMPARE(user->dialogs.kinds(), QStringList());
    QVERIFY(!user->action("actionTestStop")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(user->idle(), 20000);
    QVERIFY(strayDialogs.isEmpty());
    QVERIFY(!crate->anyModuleRunning());

    // The stopped run's results are marked, in the list and in the step where it ended.
    QCOMPARE(user->testRow(0)[4], QStringLiteral("Прерван"));
    QVERIFY(user->stepCell(0, 0, 16).endsWith(QStringLiteral("Прерван")));
    QVERIFY(user->stepCell(0, 0, 15).endsWith(QStringLiteral("—")));
    const Test& stopped = user->window().currentProject().tests[0];
    QVERIFY(stopped.interrupted);
    QCOMPARE(stopped.interruptedStep, 0);
    // The file is untouched until the user saves; then it holds the mark.
    QCOMPARE(fileBytes(file), fileBefore);
    QVERIFY(user->window().isModified());
    user->press(QKeySequence(Qt::CTRL + Qt::Key_S));
    Project saved;
    QCOMPARE(ProjectFile::load(file, ProjectCipher(BuildConfig::kProjectKey), saved), ProjectFile::LoadResult::Loaded);
    QVERIFY(saved.tests[0].interrupted);
    QCOMPARE(saved.tests[0].interruptedStep, 0);
    QVERIFY(saved.tests[1] == benchProject().tests[1]);
}

void TestUndisturbedRun::cleanupTestCase()
{
    strayWatch.stop();
    user.reset();
    crate.reset();
}

QTEST_MAIN(TestUndisturbedRun)
#include "tst_undisturbedrun.moc"
