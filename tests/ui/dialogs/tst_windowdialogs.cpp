// The general settings dialog and the COMTRADE channel dialog as the window runs them: what an
// accepted or cancelled dialog does to the modified mark and the title, the file the channel
// dialog reads, and both kept out of reach while a test runs.

#include "tests/ui/modalscript.h"
#include "tests/ui/channeldialogdriver.h"
#include "tests/ui/windowfixture.h"

#include "ui/dialogs/comtradesetup.h"
#include "ui/dialogs/parameterssetup.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace ChannelDialogDriver;
using namespace WindowSamples;

namespace {

// Three analog channels, "IA " with its trailing blank, "Ub" and "3I0", and two digital ones.
const char kConfiguration[] = "station,device,1999\n"
                              "5,3A,2D\n"
                              "1,IA ,A,,A,0.1,0,0,-32767,32767,1,1,P\n"
                              "2,Ub,B,,kV,0.01,0,0,-32767,32767,1,1,P\n"
                              "3,3I0,N,,A,0.1,0,0,-32767,32767,1,1,P\n"
                              "1,Trip,,,0\n"
                              "2,Close,,,0\n"
                              "50\n1\n1000,10\n"
                              "01/01/2024,00:00:00.000\n01/01/2024,00:00:00.000\n"
                              "ASCII\n1\n";

// Both dialogs name their box "buttonBox", so one helper serves them. The standard button is asked
// for, not its text, which keeps the scripts independent of the language.
QPushButton* button(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
}

// Changes the phase current A coefficient, which every project can take.
void changeCoefficient(ParametersSetup& dialog)
{
    auto* spin = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxPhaseCurA"));
    QVERIFY(spin);
    // The new value has to differ from the current one, or nothing would change: 2.5 becomes 1.5
    // and any other value becomes 2.5. A second call therefore changes the coefficient again.
    spin->setValue(spin->value() == 2.5 ? 1.5 : 2.5);
}

// The offscreen platform gives the activation back to no window when a dialog closes, and the
// closed dialog's window still counts as the active one's child; a window system activates the
// window again.
bool reactivate(QWidget& window)
{
    // Activation arrives through the event loop, so it is requested and then waited for. The
    // result is false if the window is still not active when the wait times out.
    window.activateWindow();
    return QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; });
}

// Triggers the action and runs the script on the settings dialog it opens; the result tells
// whether the dialog appeared. A check that fails inside a script leaves only the script, so
// callers also check the window afterwards.
bool runSettings(MainWindow& window, QAction* action, const std::function<void(ParametersSetup&)>& script)
{
    return runModal<ParametersSetup>(&window, [action] { action->trigger(); }, script);
}

} // namespace

// Each test builds its own WindowFixture and works on the window it opens, so no project or file
// passes from one test to the next. The usual course is to write the files, remember a project,
// open the window, run a dialog by script and then compare the project, the title and the tables.
class TestWindowDialogs : public QObject {
    Q_OBJECT

private slots:
    void settingsChangeMarksTheProject_data();
    void settingsChangeMarksTheProject();
    void settingsRenameShowsInTheTitle();
    void settingsChangeLeavesTheResultsMadeWithTheOldOnes();
    void settingsWithoutAcceptedChange_data();
    void settingsWithoutAcceptedChange();
    void comtradeDialogReadsTheFileCell();
    void comtradeChoiceAndButtons_data();
    void comtradeChoiceAndButtons();
    void comtradeEmptyFileCellOpensNothing();
    void dialogsUnreachableDuringRun();
    void otherChannelsDropTheResults_data();
    void otherChannelsDropTheResults();
    void rewrittenRecordingLeavesItsResults();

private:
    // A window on a remembered project with one COMTRADE test whose stored file is `stored`;
    // the configuration file is written beside it.
    MainWindow& openComtrade(WindowFixture& fixture, const QByteArray& stored);
    // The one place that names the file, used both for writing it and for the name stored in the
    // project, so that the two agree.
    QString configuration(const WindowFixture& fixture) const { return fixture.path(QStringLiteral("rec.cfg")); }
};

// The files are written before the window opens, since the window loads the remembered project.
// The window is reached through the fixture, which the caller keeps for the whole test.
MainWindow& TestWindowDialogs::openComtrade(WindowFixture& fixture, const QByteArray& stored)
{
    QFile file(configuration(fixture));
    // Trouble is only a warning here: QVERIFY returns without a value, which a function returning
    // a reference cannot do. The tests then fail at their own checks.
    if (!file.open(QIODevice::WriteOnly) || file.write(kConfiguration) < 0)
        qWarning("the configuration file was not written");
    file.close();
    if (fixture.rememberProject(project("p", {comtradeTest("C", stored)})).isEmpty())
        qWarning("the project was not written");
    return fixture.open();
}

// The IA coefficient changes what test A plays (its steps play IA) and not what B plays (UB
// alone): A's results go at once, in the list and the step table, and come back with the undo.
void TestWindowDialogs::settingsChangeLeavesTheResultsMadeWithTheOldOnes()
{
    WindowFixture fixture;
    // One step with voltage on phase B alone and two block states, at 0 and 0.125 s, so that the
    // test counts as having results without using any current.
    Test voltageOnly("B");
    ManualStep ub;
    ub.voltageBRms = 5000;
    ub.addBlockState({0.0f, false});
    ub.addBlockState({0.125f, true});
    voltageOnly.addStep(ub);
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 2, 0, 2), voltageOnly})).isEmpty());
    MainWindow& window = fixture.open();
    // A reference, not a copy: the checks below read the project as it stands after the change,
    // the undo and the redo.
    const Project& opened = window.currentProject();
    // Column 4 of the tests list says whether a test has results.
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    QCOMPARE(fixture.testRow(1)[4], QStringLiteral("Есть"));
    const float before = opened.settings.coefficient(OutputSignal::CurrentA);

    QVERIFY(runSettings(window, fixture.action("actionProjectSetup"), [](ParametersSetup& dialog) {
        changeCoefficient(dialog);
        button(dialog, QDialogButtonBox::Save)->click();
    }));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
    QCOMPARE(fixture.testRow(1)[4], QStringLiteral("Есть"));
    // The list could show no results while the data stayed behind, so the stored count of a step
    // is checked as well.
    QCOMPARE(opened.tests[0].step(1)->blockStatesCount, 0);
    // Column 15 of the step table holds the times of the block states, one to a line.
    QCOMPARE(fixture.stepView(0)->model()->index(0, 15).data().toString(), QString());
    QCOMPARE(fixture.action("actionEditUndo")->text(), QStringLiteral("Отменить: параметры проекта"));

    fixture.action("actionEditUndo")->trigger();
    QCOMPARE(opened.settings.coefficient(OutputSignal::CurrentA), before);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    // Both times are back, with three decimals each, so the undo restores the results themselves
    // and not only the coefficient.
    QCOMPARE(fixture.stepView(0)->model()->index(0, 15).data().toString(), QStringLiteral("0.000\n0.125"));
    // Redo has to drop the results again together with setting the coefficient.
    fixture.action("actionEditRedo")->trigger();
    QVERIFY(opened.settings.coefficient(OutputSignal::CurrentA) != before);
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
}

void TestWindowDialogs::settingsChangeMarksTheProject_data()
{
    // Decides the form of the title, which names the file only when the project has one.
    QTest::addColumn<bool>("withFile");
    QTest::newRow("new project") << false;
    QTest::newRow("project with a file") << true;
}

void TestWindowDialogs::settingsChangeMarksTheProject()
{
    QFETCH(bool, withFile);
    WindowFixture fixture;
    QString fileName;
    if (withFile)
        fileName = fixture.rememberProject(project("p", {manualTest("A", 1)}));
    MainWindow& window = fixture.open();
    // Taken before the dialog runs; the script changes a coefficient only, so the name still holds
    // for the expected title.
    const QString name = QString::fromUtf8(window.currentProject().name);
    QVERIFY(!window.isModified());
    // A copy of the value, since the settings it comes from are about to change.
    const double before = window.currentProject().settings.coefficient(OutputSignal::CurrentA);

    const bool shown = runSettings(window, fixture.action("actionProjectSetup"), [](ParametersSetup& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Общие настройки"));
        changeCoefficient(dialog);
        button(dialog, QDialogButtonBox::Save)->click();
    });
    QVERIFY(shown);
    QVERIFY(window.isModified());
    QVERIFY(window.currentProject().settings.coefficient(OutputSignal::CurrentA) != before);
    const QString expected = withFile ? QStringLiteral("Relvex - %1 (%2)*").arg(name, fileName)
                                      : QStringLiteral("Relvex - %1*").arg(name);
    QCOMPARE(window.windowTitle(), expected);
    // Saving must be possible even for the project that has no file yet.
    QVERIFY(fixture.action("actionProjectSave")->isEnabled());

    // A second accepted change keeps one mark.
    QVERIFY(runSettings(window, fixture.action("actionProjectSetup"), [](ParametersSetup& dialog) {
        changeCoefficient(dialog);
        button(dialog, QDialogButtonBox::Save)->click();
    }));
    // The same title as after the first change: a second asterisk would fail here.
    QCOMPARE(window.windowTitle(), expected);
}

void TestWindowDialogs::settingsRenameShowsInTheTitle()
{
    WindowFixture fixture;
    const QString fileName = fixture.rememberProject(project("old", {manualTest("A", 1)}));
    MainWindow& window = fixture.open();
    QVERIFY(runSettings(window, fixture.action("actionProjectSetup"), [](ParametersSetup& dialog) {
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("lineEditProjectName"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("old"));
        field->setText(QStringLiteral("Подстанция 5"));
        // setText() does not emit this signal, which a user's typing ends with, so it is sent by
        // hand for the dialog to take the name.
        emit field->editingFinished();
        button(dialog, QDialogButtonBox::Save)->click();
    }));
    // The project keeps its name as UTF-8 bytes.
    QCOMPARE(window.currentProject().name, QByteArray("Подстанция 5"));
    // Only the project's name changes in the title; the file keeps its own, and the asterisk shows
    // that the rename is not saved.
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - Подстанция 5 (%1)*").arg(fileName));
}

void TestWindowDialogs::settingsWithoutAcceptedChange_data()
{
    QTest::addColumn<bool>("modifiedBefore");
    QTest::addColumn<bool>("change");
    // Crossed with the earlier state of the mark: a dialog without an accepted change must neither
    // set the mark nor clear one that is there.
    QTest::addColumn<int>("ending"); // QDialogButtonBox::StandardButton
    QTest::newRow("accepted unchanged") << false << false << int(QDialogButtonBox::Save);
    QTest::newRow("accepted unchanged, modified") << true << false << int(QDialogButtonBox::Save);
    QTest::newRow("cancelled with a change") << false << true << int(QDialogButtonBox::Cancel);
    QTest::newRow("cancelled with a change, modified") << true << true << int(QDialogButtonBox::Cancel);
}

void TestWindowDialogs::settingsWithoutAcceptedChange()
{
    QFETCH(bool, modifiedBefore);
    QFETCH(bool, change);
    QFETCH(int, ending);
    WindowFixture fixture;
    fixture.rememberProject(project("p", {manualTest("A", 1)}));
    MainWindow& window = fixture.open();
    // Adding a test is an edit outside the dialog, which marks the project before the dialog
    // opens.
    if (modifiedBefore)
        fixture.action("actionTestAdd")->trigger();
    QCOMPARE(window.isModified(), modifiedBefore);
    const QString title = window.windowTitle();
    // A full copy, taken after the optional edit, so that the last comparison covers whatever the
    // dialog could have touched.
    const Project before = window.currentProject();

    QVERIFY(runSettings(window, fixture.action("actionProjectSetup"), [change, ending](ParametersSetup& dialog) {
        if (change)
            changeCoefficient(dialog);
        button(dialog, QDialogButtonBox::StandardButton(ending))->click();
    }));
    QCOMPARE(window.isModified(), modifiedBefore);
    QCOMPARE(window.windowTitle(), title);
    // Unmarked, the project is also unchanged: a cancelled edit does not reach the next run.
    QVERIFY(window.currentProject() == before);
}

void TestWindowDialogs::comtradeDialogReadsTheFileCell()
{
    WindowFixture fixture;
    // The stored name differs from the file that was written, so the channels below can only come
    // from the name set in the cell.
    MainWindow& window = openComtrade(fixture, fixture.path(QStringLiteral("missing.cfg")).toUtf8());
    // The file is set in the file cell, through the step table's model.
    StepTableProbe* table = fixture.stepTable();
    // Column 1 of the only row is the file cell.
    QVERIFY(table->model()->setData(table->model()->index(0, 1), configuration(fixture)));
    // Drops the mark the cell edit may have left, so that the last check sees the effect of the
    // dialog alone.
    window.setModified(false);

    QAction* edit = fixture.action("actionStepComtradeEdit");
    QVERIFY(edit->isEnabled());
    // Filled while the dialog is open and compared after it has closed, where a failed check ends
    // the test itself.
    QByteArray storedWhenShown;
    QStringList names;
    const bool shown = runModal<ComtradeSetup>(
        &window, [edit] { edit->trigger(); },
        [&](ComtradeSetup& dialog) {
            // Read while the dialog is up: the name from the cell must be in the test by then, not
            // only once the dialog ends.
            storedWhenShown = window.currentProject().tests[0].comtrade()->fileName;
            names = offered(dialog);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Каналы COMTRADE"));
        });
    QVERIFY(shown);
    QCOMPARE(storedWhenShown, configuration(fixture).toUtf8());
    // Analog channels only, in file order.
    QCOMPARE(names, (QStringList{"IA ", "Ub", "3I0"}));
    // Closed without a change: the stored file name alone does not mark the project.
    QVERIFY(!window.isModified());
}

void TestWindowDialogs::comtradeChoiceAndButtons_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("marked");
    // The row names are more than labels: the test compares them with the text on the button, so
    // they have to match it exactly.
    QTest::newRow("Выбрать") << int(QDialogButtonBox::Ok) << true;
    QTest::newRow("Отмена") << int(QDialogButtonBox::Cancel) << false;
}

void TestWindowDialogs::comtradeChoiceAndButtons()
{
    QFETCH(int, ending);
    QFETCH(bool, marked);
    WindowFixture fixture;
    MainWindow& window = openComtrade(fixture, configuration(fixture).toUtf8());
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(!window.isModified());
    const QString title = window.windowTitle();

    QString buttonText;
    QVERIFY(runModal<ComtradeSetup>(
        &window, [&fixture] { fixture.action("actionStepComtradeEdit")->trigger(); },
        [&](ComtradeSetup& dialog) {
            // This choice assigns "Ub" to voltage A, as checked below.
            QVERIFY(choose(dialog, 4, 1));
            QPushButton* end = button(dialog, QDialogButtonBox::StandardButton(ending));
            // Read before the click, which ends the dialog.
            buttonText = end->text();
            end->click();
        }));
    QCOMPARE(buttonText, QString::fromUtf8(QTest::currentDataTag()));
    // The choice is in the test whichever button ended the dialog.
    QCOMPARE(window.currentProject().tests[0].comtrade()->channel(OutputSignal::VoltageA), QByteArray("Ub"));
    QCOMPARE(window.isModified(), marked);
    // The title differs from the earlier one by the asterisk alone, or not at all.
    QCOMPARE(window.windowTitle(), marked ? title + QLatin1Char('*') : title);
    // The focus comes back with the window's activation.
    QVERIFY(reactivate(window));
    // The step table gets the focus although the action was triggered without a click in it.
    QVERIFY(fixture.stepTable()->hasFocus());
}

void TestWindowDialogs::comtradeEmptyFileCellOpensNothing()
{
    WindowFixture fixture;
    MainWindow& window = openComtrade(fixture, QByteArray());
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The empty stored name must show as an empty cell, the condition this test is about.
    QCOMPARE(fixture.stepTable()->item(0, 1)->text(), QString());
    // The focus starts in another widget, so finding it in the step table afterwards proves that
    // the action moved it there.
    QVERIFY(fixture.testsList()->hasFocus());
    // The script is empty because no dialog is expected; a false result is the point of the test.
    const bool shown = runModal<ComtradeSetup>(
        &window, [&fixture] { fixture.action("actionStepComtradeEdit")->trigger(); }, [](ComtradeSetup&) {});
    QVERIFY(!shown);
    QVERIFY(fixture.stepTable()->hasFocus());
    QVERIFY(!window.isModified());
    QCOMPARE(window.currentProject().tests[0].comtrade()->fileName, QByteArray());
}

void TestWindowDialogs::dialogsUnreachableDuringRun()
{
    WindowFixture fixture;
    MainWindow& window = openComtrade(fixture, QByteArray("rec.cfg"));
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAction* setup = fixture.action("actionProjectSetup");
    QAction* edit = fixture.action("actionStepComtradeEdit");
    // Shortcuts reach only the active window.
    const auto pressSetup = [&window] {
        // Needed before every key press, because a dialog closed by an earlier step may have left
        // the window inactive.
        QVERIFY(reactivate(window));
        // Sent to the window as a key, not by triggering the action, so that the shortcut's own
        // path is tested.
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    };
    const auto pressEdit = [&window] {
        QVERIFY(reactivate(window));
        QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    };

    // Only the run state is entered, which is enough to test what is locked without playing
    // anything.
    fixture.run()->enterRunState();
    QVERIFY(!setup->isEnabled());
    QVERIFY(!edit->isEnabled());
    // The menus and toolbars are disabled for the run, but that alone lets the keys through.
    QVERIFY(!runModal<ParametersSetup>(&window, pressSetup, [](ParametersSetup&) {}));
    QVERIFY(!runModal<ComtradeSetup>(&window, pressEdit, [](ComtradeSetup&) {}));

    fixture.run()->leaveRunState();
    QVERIFY(setup->isEnabled());
    QVERIFY(edit->isEnabled());
    // The same keys open both dialogs once the run is over, so the refusals above came from the
    // run state and not from keys that lead nowhere.
    QVERIFY(runModal<ParametersSetup>(&window, pressSetup, [](ParametersSetup&) {}));
    QVERIFY(runModal<ComtradeSetup>(&window, pressEdit, [](ComtradeSetup&) {}));
}

void TestWindowDialogs::otherChannelsDropTheResults_data()
{
    // Expected outcome: a changed channel drops the results whichever button ends the dialog,
    // because the choice is in the test by then. Without a change, accepting keeps them.
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("another");
    QTest::newRow("Выбрать another channel") << int(QDialogButtonBox::Ok) << true;
    QTest::newRow("Отмена after another channel") << int(QDialogButtonBox::Cancel) << true;
    QTest::newRow("Выбрать without a change") << int(QDialogButtonBox::Ok) << false;
}

void TestWindowDialogs::otherChannelsDropTheResults()
{
    QFETCH(int, ending);
    QFETCH(bool, another);
    WindowFixture fixture;
    // Written here and not by openComtrade(), whose test has neither results nor a chosen channel.
    QFile file(configuration(fixture));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kConfiguration) > 0);
    file.close();
    // A channel chosen already, so that the dialog suggests nothing of its own.
    Test recording = comtradeTest("C", configuration(fixture).toUtf8(), 2);
    recording.comtrade()->channel(OutputSignal::CurrentNull) = "3I0";
    fixture.rememberProject(project("p", {recording}));
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The results must be there before the dialog opens, or the check for their loss would prove
    // nothing.
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));

    QVERIFY(runModal<ComtradeSetup>(
        &window, [&fixture] { fixture.action("actionStepComtradeEdit")->trigger(); },
        [&](ComtradeSetup& dialog) {
            if (another)
                QVERIFY(choose(dialog, 4, 1));
            button(dialog, QDialogButtonBox::StandardButton(ending))->click();
        }));
    // The recording's results were measured through the channels chosen before.
    const ComtradeSignal& signal = *window.currentProject().tests[0].comtrade();
    // The recording starts with two block states: they stay, or all of them go.
    QCOMPARE(signal.blockStatesCount, another ? 0 : 2);
    QCOMPARE(fixture.testRow(0)[4], another ? QStringLiteral("Нет") : QStringLiteral("Есть"));
    // Column 3 of the step table shows the results, so it is empty exactly when they were dropped.
    QCOMPARE(fixture.stepTable()->item(0, 3)->text().isEmpty(), another);
    // The mark follows the change of channel, not the button.
    QCOMPARE(window.isModified(), another);
}

// The recording's data file is written again while the user is in another program: as the
// window is back, the results read of the old file go. That is no edit to undo.
void TestWindowDialogs::rewrittenRecordingLeavesItsResults()
{
    WindowFixture fixture;
    QFile file(configuration(fixture));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kConfiguration) > 0);
    file.close();
    // The data file shares its base name with the configuration file, which is how the two parts
    // of a COMTRADE recording belong together.
    QFile data(fixture.path(QStringLiteral("rec.dat")));
    QVERIFY(data.open(QIODevice::WriteOnly) && data.write("1,0,10,20,30\n") > 0);
    data.close();
    Test recording = comtradeTest("C", configuration(fixture).toUtf8(), 2);
    // With a channel chosen already, the results have a signal they were measured with.
    recording.comtrade()->channel(OutputSignal::CurrentA) = "IA";
    fixture.rememberProject(project("p", {recording}));
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));

    // A second top-level window plays the part of the other program: activating it takes the
    // activation from the main window.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    // Back without a change: the results stay.
    QVERIFY(reactivate(window));
    // Regaining the activation alone must not drop anything; this is the comparison case for the
    // rewritten file below.
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    QVERIFY(!window.isModified());

    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    // The second sample makes the file longer, so it differs from the old one in size and not only
    // in its time of writing.
    QVERIFY(data.open(QIODevice::WriteOnly | QIODevice::Truncate) && data.write("1,0,10,20,30\n2,1000,11,21,31\n") > 0);
    // Closing flushes the new content to disk, which has to happen before the window comes back
    // and looks at the file.
    data.close();
    QVERIFY(reactivate(window));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
    QCOMPARE(window.currentProject().tests[0].comtrade()->blockStatesCount, 0);
    QVERIFY(fixture.stepTable()->item(0, 3)->text().isEmpty());
    // Losing the results changes what would be saved, so the project is marked, yet the next check
    // finds nothing to undo: old results could not be valid for the new file.
    QVERIFY(window.isModified());
    QVERIFY(!fixture.action("actionEditUndo")->isEnabled());
}

// Creates the QApplication that the window, its dialogs and the activation checks depend on.
QTEST_MAIN(TestWindowDialogs)
#include "tst_windowdialogs.moc"
