// «Объект испытаний…» in the window: the edit it makes, its undo and redo, the file it is saved
// in, and that a run keeps it out of reach.

#include "tests/ui/windowfixture.h"
#include "ui/dialogs/testobjectdialog.h"
#include "ui/entry/customdoublespinbox.h"
#include "ui/run/runcontroller.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

namespace {

// A script of the dialog seam: the device's name and the first stage's pickup typed, then saved.
std::function<int(QDialog&)> typeAndSave(const QString& name, const QString& pickup)
{
    // Both strings are captured by value because the script runs later, when the action is
    // triggered, after the caller's temporaries are gone.
    return [name, pickup](QDialog& dialog) {
        // refusedEditLeavesTheProject reads isVisible() after this script, which tells a refused
        // accept from a finished one only if the dialog was shown.
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("lineEditDeviceName"))->setText(name);
        // An empty pickup leaves the stages alone; savedWithTheProject passes one because its
        // project has no stage to type into.
        if (!pickup.isEmpty()) {
            QLineEdit* line =
                dialog.findChild<CustomDoubleSpinBox*>(QStringLiteral("doubleSpinBoxPickup"))->findChild<QLineEdit*>();
            // The typed digits must replace the old text: without the selection 1500 would be
            // inserted into the number already there.
            line->selectAll();
            QTest::keyClicks(line, pickup);
        }
        // accept() can refuse the values and leave the dialog open, so the result is read back
        // from the dialog instead of being taken as Accepted.
        dialog.accept();
        return dialog.result();
    };
}

Project projectWithStage()
{
    Project project(QByteArray("p"));
    project.tests.emplace_back(QByteArray("t"));
    project.tests[0].addStep();
    project.activeTestIndex = 0;
    TestObject object;
    object.device.name = QStringLiteral("Первый");
    // The stage's default pickup is the 1000 that editIsUndoneAndRedoneWhole expects back after
    // its undo.
    object.stages = {ProtectionStage::defaults(StageKind::Overcurrent)};
    project.testObject = object;
    return project;
}

} // namespace

// Each test builds its own WindowFixture, so no window, project or queued script passes from one
// to the next.
class TestTestObjectWindow : public QObject {
    Q_OBJECT

private slots:
    void editIsUndoneAndRedoneWhole();
    void savedWithTheProject();
    void refusedEditLeavesTheProject();
    void outOfReachDuringARun();
};

// The script changes two values, the name and the pickup from 1000 to 1500; one undo must take
// back both and one redo restore both, so the whole dialog counts as a single edit.
void TestTestObjectWindow::editIsUndoneAndRedoneWhole()
{
    WindowFixture fixture;
    fixture.rememberProject(projectWithStage());
    MainWindow& window = fixture.open();
    QAction* edit = fixture.action("actionTestObject");
    QVERIFY(edit->isEnabled());

    // The script has to be queued before the trigger, which runs the dialog to its end before it
    // returns.
    fixture.dialogs.dialogScripts.enqueue(typeAndSave(QStringLiteral("Второй"), QStringLiteral("1500")));
    edit->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"dialog"}));
    QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Объект испытаний"));
    QVERIFY(window.isModified());
    // This reference serves only until the undo; the later checks read currentProject() again,
    // since undo and redo may replace the object.
    const TestObject& edited = *window.currentProject().testObject;
    QCOMPARE(edited.device.name, QStringLiteral("Второй"));
    QCOMPARE(edited.stages.at(0).pickup, 1500.0);

    QAction* undo = fixture.action("actionEditUndo");
    QCOMPARE(undo->text(), QStringLiteral("Отменить: объект испытаний"));
    undo->trigger();
    QCOMPARE(window.currentProject().testObject->device.name, QStringLiteral("Первый"));
    QCOMPARE(window.currentProject().testObject->stages.at(0).pickup, 1000.0);
    fixture.action("actionEditRedo")->trigger();
    QCOMPARE(window.currentProject().testObject->device.name, QStringLiteral("Второй"));
    QCOMPARE(window.currentProject().testObject->stages.at(0).pickup, 1500.0);
}

void TestTestObjectWindow::savedWithTheProject()
{
    WindowFixture fixture;
    Project project = projectWithStage();
    project.testObject.reset();
    const QString file = fixture.rememberProject(project);
    MainWindow& window = fixture.open();
    // A project without a test object gets one, a new one as the dialog filled it.
    fixture.dialogs.dialogScripts.enqueue(typeAndSave(QStringLiteral("Новый"), QString()));
    fixture.action("actionTestObject")->trigger();
    QVERIFY(window.currentProject().testObject.has_value());
    QVERIFY(window.currentProject().testObject->stages.empty());
    fixture.action("actionProjectSave")->trigger();
    QVERIFY(!window.isModified());
    // The file is read into a separate project, so the check covers what was written and not what
    // the window holds.
    Project read;
    QVERIFY(fixture.readProject(file, read));
    QVERIFY(read.testObject.has_value());
    QCOMPARE(read.testObject->device.name, QStringLiteral("Новый"));
    // Undone, the project has none again.
    fixture.action("actionEditUndo")->trigger();
    QVERIFY(!window.currentProject().testObject.has_value());
}

void TestTestObjectWindow::refusedEditLeavesTheProject()
{
    WindowFixture fixture;
    fixture.rememberProject(projectWithStage());
    MainWindow& window = fixture.open();
    // A pickup of 0 is refused: the dialog stays open with the reason, and the script's way out
    // is «Отмена».
    QString problems;
    // Capturing the local by reference works because the script runs inside trigger(), while the
    // local is alive.
    fixture.dialogs.dialogScripts.enqueue([&problems](QDialog& dialog) {
        typeAndSave(QStringLiteral("Другой"), QStringLiteral("0"))(dialog);
        problems = static_cast<TestObjectDialog&>(dialog).problemsText();
        const bool stillOpen = dialog.isVisible();
        dialog.reject();
        // reject() would overwrite the result of a dialog that had wrongly closed, so that case is
        // returned as Accepted and not hidden as a cancel.
        return stillOpen ? dialog.result() : int(QDialog::Accepted);
    });
    fixture.action("actionTestObject")->trigger();
    QCOMPARE(problems, QStringLiteral("Ступень 1 «МТЗ»: уставка срабатывания должна быть больше 0"));
    QVERIFY(!window.isModified());
    QCOMPARE(window.currentProject().testObject->device.name, QStringLiteral("Первый"));
    // A refused edit must leave no undo entry either, and a freshly opened project has none of its
    // own.
    QVERIFY(!fixture.action("actionEditUndo")->isEnabled());
}

void TestTestObjectWindow::outOfReachDuringARun()
{
    WindowFixture fixture;
    fixture.rememberProject(projectWithStage());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAction* edit = fixture.action("actionTestObject");
    // The run state is entered directly, so no real run is needed to see the action and its menu
    // go out of reach and the action return.
    fixture.run()->enterRunState();
    QVERIFY(!edit->isEnabled());
    QVERIFY(!fixture.child<QWidget>("menuProject")->isEnabled());
    fixture.run()->leaveRunState();
    QVERIFY(edit->isEnabled());
}

QTEST_MAIN(TestTestObjectWindow)
#include "tst_testobjectwindow.moc"
