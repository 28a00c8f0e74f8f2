#include "model/project.h"
#include "tests/ui/faultdialogscript.h"
#include "tests/ui/windowfixture.h"

#include <QAction>
#include <QtTest>

using namespace WindowSamples;

namespace {

// Three steps with results in a project whose line is 10 kV, 400 A.
Project feederProject()
{
    Project p = project("Фидер", {manualTest("Ступени", 3, 0, 1)});
    TestObject object;
    object.nominalCurrent = 400.0;
    object.nominalVoltage = 10.0;
    p.testObject = object;
    return p;
}

void clickStep(const WindowFixture& fixture, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    StepLines* clicked = fixture.stepView(row);
    QTest::mouseClick(clicked->viewport(), Qt::LeftButton, modifiers,
                      clicked->visualRect(clicked->model()->index(0, 0)).center());
}

QVariant cell(const WindowFixture& fixture, int step, int line, int column, int role = Qt::DisplayRole)
{
    return fixture.stepView(step)->model()->index(line, column).data(role);
}

} // namespace

class TestFaultEntryWindow : public QObject {
    Q_OBJECT

private slots:
    void offeredForOneManualStep();
    void faultEnteredBesideTheStep();
};

// «Задать КЗ…» sits in the editor's menu and in the step table's own, for one step selected.
void TestFaultEntryWindow::offeredForOneManualStep()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(feederProject()).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAction* fault = fixture.action("actionStepFault");
    auto* table = fixture.child<QWidget>("tableWidgetMain");
    QVERIFY(table->actions().contains(fault));
    QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(!fault->isEnabled());
    clickStep(fixture, 1);
    QVERIFY(fault->isEnabled());
    clickStep(fixture, 2, Qt::ControlModifier);
    QVERIFY(!fault->isEnabled());
    clickStep(fixture, 0);
    QVERIFY(fault->isEnabled());
}

// The dialog opened for the selected step fills its ten signals; the step shows them and its
// description, its results go; one undo puts the step back; the project file keeps the fault.
void TestFaultEntryWindow::faultEnteredBesideTheStep()
{
    WindowFixture fixture;
    const QString file = fixture.rememberProject(feederProject());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    clickStep(fixture, 1);
    const QString resultsBefore = cell(fixture, 1, 0, StepsModel::ColumnTimes).toString();
    const int currentABefore = cell(fixture, 1, 0, 1).toInt();
    const int currentBBefore = cell(fixture, 1, 0, 2).toInt();
    QVERIFY(!resultsBefore.isEmpty());

    // A-B at 2 × Iном = 800 A, 70° behind the loop voltage of 3 kV.
    fixture.dialogs.dialogScripts.enqueue(typingFault("A-B", 1,
                                                      {{"spinBoxFaultCurrent", "2"}, {"spinBoxFaultAngle", "70"},
                                                       {"spinBoxFaultVoltage", "3"}, {"spinBoxNominalVoltage", "10"}}));
    fixture.action("actionStepFault")->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList{"dialog"});
    QCOMPARE(fixture.dialogs.shown[0].title, QStringLiteral("Задать КЗ: воздействие 2"));

    // IA = 800∠(30° − 70°), IB = −IA, IC nothing; UC stays at 10/√3 = 5.77 kV, 120°; the loop's
    // ends −UC/2 ± 1.5 kV∠30°: (1443.38 − j2500) ± (1299.04 + j750) = 2742.41 − j1750 and
    // 144.34 − j3250, both 3253.20 V, at −32.54° and −87.46°: kept as 3.25 kV at −33° and −87°.
    QCOMPARE(cell(fixture, 1, 0, 1).toInt(), 800);
    QCOMPARE(cell(fixture, 1, 1, 1).toInt(), -40);
    QCOMPARE(cell(fixture, 1, 0, 2).toInt(), 800);
    QCOMPARE(cell(fixture, 1, 1, 2).toInt(), 140);
    QCOMPARE(cell(fixture, 1, 0, 3).toInt(), 0);
    QCOMPARE(cell(fixture, 1, 0, 4).toDouble(), 3.25);
    QCOMPARE(cell(fixture, 1, 1, 4).toInt(), -33);
    QCOMPARE(cell(fixture, 1, 0, 5).toDouble(), 3.25);
    QCOMPARE(cell(fixture, 1, 1, 5).toInt(), -87);
    QCOMPARE(cell(fixture, 1, 0, 6).toDouble(), 5.77);
    QCOMPARE(cell(fixture, 1, 0, 7).toDouble(), 3.25);
    QCOMPARE(cell(fixture, 1, 0, 10).toDouble(), 0.0);
    QVERIFY(cell(fixture, 1, 0, StepsModel::ColumnTimes).toString().isEmpty());
    QCOMPARE(cell(fixture, 1, 0, 2, Qt::ToolTipRole).toString(), QStringLiteral("КЗ A-B: 800 А, 70°, 3 кВ"));
    QVERIFY(window.isModified());
    QCOMPARE(fixture.action("actionEditUndo")->text(), QStringLiteral("Отменить: задание КЗ"));

    fixture.action("actionEditUndo")->trigger();
    QCOMPARE(cell(fixture, 1, 0, 1).toInt(), currentABefore);
    QCOMPARE(cell(fixture, 1, 0, 2).toInt(), currentBBefore);
    QCOMPARE(cell(fixture, 1, 0, StepsModel::ColumnTimes).toString(), resultsBefore);
    QVERIFY(!window.currentProject().tests[0].step(1)->fault);
    fixture.action("actionEditRedo")->trigger();
    QCOMPARE(cell(fixture, 1, 0, 1).toInt(), 800);

    fixture.action("actionProjectSave")->trigger();
    Project saved;
    QVERIFY(fixture.readProject(file, saved));
    QVERIFY(saved.tests[0].step(1)->fault);
    QCOMPARE(saved.tests[0].step(1)->fault->type, FaultType::AB);
    QCOMPARE(saved.tests[0].step(1)->fault->current, 800.0);
    QCOMPARE(saved.tests[0].step(1)->currentARms, 800);
    QVERIFY(!saved.tests[0].step(0)->fault);
}

QTEST_MAIN(TestFaultEntryWindow)
#include "tst_faultentrywindow.moc"
