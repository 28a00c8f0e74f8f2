#include "model/project.h"
#include "ui/project/edithistory.h"
#include "ui/dialogs/faultdialog.h"
#include "ui/steps/faultstepentry.h"
#include "ui/steps/stepsmodel.h"

#include "../faultdialogscript.h"
#include "../scripteddialogs.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QtTest>

namespace {

ManualStep recordedStep(int currentA)
{
    ManualStep step;
    step.currentARms = currentA;
    step.timeout = 2.0f;
    step.expectedChange = ExpectedChange::Trip;
    step.expectedTime = 0.3;
    step.addBlockState({0.125f, true});
    return step;
}

TestObject feeder()
{
    TestObject object;
    object.nominalCurrent = 400.0;
    object.nominalVoltage = 10.0;
    ProtectionStage first = ProtectionStage::defaults(StageKind::Overcurrent);
    first.name = QStringLiteral("МТЗ-1");
    first.pickup = 1200.0;
    ProtectionStage under = ProtectionStage::defaults(StageKind::Undervoltage);
    under.name = QStringLiteral("ЗМН");
    ProtectionStage earth = ProtectionStage::defaults(StageKind::Overcurrent);
    earth.name = QStringLiteral("ТЗНП");
    earth.scope = CurrentScope::Earth;
    earth.pickup = 20.0;
    object.stages = {first, under, earth};
    return object;
}

// A project of one manual test, its model watched by the toolkit's tester.
struct Fixture {
    explicit Fixture(bool withObject = true) : model(&project), tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        Test test("Тест");
        test.addStep(recordedStep(100));
        test.addStep(recordedStep(200));
        project.tests.push_back(test);
        project.activeTestIndex = 0;
        if (withObject)
            project.testObject = feeder();
        model.reset();
    }
    const ManualStep& step(int k) { return *project.tests[0].step(quint16(k)); }

    Project project{"Проект"};
    StepsModel model;
    QAbstractItemModelTester tester;
    ScriptedDialogs dialogs;
};

Fault earthFault(double current)
{
    Fault fault;
    fault.type = FaultType::B0;
    fault.current = current;
    fault.angle = 80.0;
    fault.voltage = 1000.0;
    fault.nominalVoltage = 10000.0;
    return fault;
}

} // namespace

class TestFaultStepEntry : public QObject {
    Q_OBJECT

private slots:
    void requestFromTheTestObject();
    void requestWithoutTestObject();
    void enteredFaultFillsTheStepAsOneEdit();
    void cancelledOrRefusedChangesNothing();
    void previewShowsWhatTheStepGets();
    void onlyAManualStep();
};

// The units a current can be typed in: amperes, the nominal current and each overcurrent
// stage's pickup (phase or earth), never a voltage stage's; the title names the step.
void TestFaultStepEntry::requestFromTheTestObject()
{
    Fixture f;
    const FaultRequest request = FaultStepEntry(&f.model, &f.project, 1).request();
    QCOMPARE(request.title, QStringLiteral("Задать КЗ: воздействие 2"));
    QCOMPARE(int(request.bases.size()), 4);
    QCOMPARE(request.bases[0].name, QStringLiteral("А"));
    QCOMPARE(request.bases[0].amperes, 1.0);
    QCOMPARE(request.bases[1].name, QStringLiteral("× Iном"));
    QCOMPARE(request.bases[1].amperes, 400.0);
    QCOMPARE(request.bases[2].name, QStringLiteral("× Iср МТЗ-1"));
    QCOMPARE(request.bases[2].amperes, 1200.0);
    QCOMPARE(request.bases[3].name, QStringLiteral("× Iср ТЗНП"));
    QCOMPARE(request.bases[3].amperes, 20.0);
    // Something to start from: A-B at twice the nominal current, half the line's 10 kV.
    QCOMPARE(request.initial.type, FaultType::AB);
    QCOMPARE(request.initial.current, 800.0);
    QCOMPARE(request.initial.voltage, 5000.0);
    QCOMPARE(request.initial.nominalVoltage, 10000.0);
    QVERIFY(request.preview(request.initial).accepted());
}

void TestFaultStepEntry::requestWithoutTestObject()
{
    Fixture f(false);
    const FaultRequest request = FaultStepEntry(&f.model, &f.project, 0).request();
    QCOMPARE(int(request.bases.size()), 1);
    QCOMPARE(request.initial.current, 1000.0);
    QCOMPARE(request.initial.nominalVoltage, 10000.0);
}

// The fault goes into the step's ten signals in one edit, with its description; the step's
// duration and assessment stay, its results go; undo brings the step back whole. Opened again,
// the dialog starts from the fault the step was entered as.
void TestFaultStepEntry::enteredFaultFillsTheStepAsOneEdit()
{
    Fixture f;
    EditHistory history(&f.project);
    connect(&history, &EditHistory::restored, &f.model, [&f] { f.model.reset(); });
    connect(&f.model, &StepsModel::edited, &history, [&history] {
        const EditHistory::Named edit(history, QStringLiteral("КЗ"));
        history.record();
    });
    // 3 × the earth stage's 20 A.
    f.dialogs.dialogScripts.enqueue(typingFault("B-0", 3,
                                           {{"spinBoxFaultCurrent", "3"}, {"spinBoxFaultAngle", "80"},
                                            {"spinBoxFaultVoltage", "1"}, {"spinBoxNominalVoltage", "10"}}));
    FaultStepEntry entry(&f.model, &f.project, 1);
    QVERIFY(entry.enter(nullptr));
    QCOMPARE(f.dialogs.kinds(), QStringList{"dialog"});
    QCOMPARE(f.dialogs.shown[0].title, QStringLiteral("Задать КЗ: воздействие 2"));
    const Fault fault = earthFault(60.0);
    QCOMPARE(history.stack()->count(), 1);

    // B-0: IB = 60∠(−120° − 80°) = 60∠160°; UB = 1 kV at −120°; I0 the residual, IB itself.
    const ManualStep& s = f.step(1);
    QCOMPARE(s.currentARms, 0);
    QCOMPARE(s.currentBRms, 60);
    QCOMPARE(s.currentBPhase, qint16(160));
    QCOMPARE(s.rms(OutputSignal::CurrentNull), 60.0);
    QCOMPARE(s.currentNullPhase, qint16(160));
    QCOMPARE(s.voltageBRms, 1000);
    QCOMPARE(s.voltageBPhase, qint16(-120));
    QCOMPARE(s.voltageARms, 5770);
    QCOMPARE(s.voltageSRms, 1000);
    QCOMPARE(s.fault, std::optional<Fault>(fault));
    QCOMPARE(s.timeout, 2.0f);
    QCOMPARE(s.expectedChange, ExpectedChange::Trip);
    QCOMPARE(s.blockStatesCount, 0);
    QCOMPARE(f.step(0).blockStatesCount, 1);
    QCOMPARE(f.model.index(1, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("КЗ B-0: 60 А, 80°, 1 кВ"));

    QCOMPARE(entry.request().initial, fault);

    history.undo();
    QCOMPARE(f.step(1).currentARms, 200);
    QCOMPARE(f.step(1).currentBRms, 0);
    QCOMPARE(f.step(1).blockStatesCount, 1);
    QVERIFY(!f.step(1).fault);
}

// Cancelled, nothing changes; a fault the step cannot play (a residual of 100 A on an output of
// 80 A) is refused in the dialog with its reason and changes nothing either.
void TestFaultStepEntry::cancelledOrRefusedChangesNothing()
{
    Fixture f;
    QSignalSpy edited(&f.model, &StepsModel::edited);
    const ManualStep before = f.step(0);
    FaultStepEntry entry(&f.model, &f.project, 0);
    QVERIFY(!entry.enter(nullptr));
    QCOMPARE(f.dialogs.kinds(), QStringList{"dialog"});

    QString refusal;
    f.dialogs.dialogScripts.enqueue(typingFault("B-0", 0, {{"spinBoxFaultCurrent", "100"}}, &refusal));
    QVERIFY(!entry.enter(nullptr));
    QCOMPARE(f.dialogs.kinds(), (QStringList{"dialog", "dialog"}));
    QCOMPARE(refusal, QStringLiteral("Воздействие не может задать I0 = 100.00 А: не больше 80.00 А. Если устройство "
                                     "берёт 3I0 из фазных токов, снимите «Выход I0 — ток 3I0»."));
    QVERIFY(!entry.apply(earthFault(100.0)));
    QCOMPARE(edited.count(), 0);
    QVERIFY(f.step(0) == before);

    // Without the residual the step can play it.
    f.dialogs.dialogScripts.enqueue([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxResidual"))->setChecked(false);
        return typingFault("B-0", 0, {{"spinBoxFaultCurrent", "100"}})(dialog);
    });
    QVERIFY(entry.enter(nullptr));
    QCOMPARE(f.step(0).currentBRms, 100);
    QCOMPARE(f.step(0).rms(OutputSignal::CurrentNull), 0.0);
    QVERIFY(!f.step(0).fault->residualOnI0);
    QCOMPARE(edited.count(), 1);
}

// The ten signals in the table's order, as their cells show them.
void TestFaultStepEntry::previewShowsWhatTheStepGets()
{
    Fixture f;
    Fault fault;
    fault.type = FaultType::CA;
    fault.current = 1500.0;
    fault.angle = 60.0;
    fault.voltage = 4000.0;
    fault.nominalVoltage = 10000.0;
    const FaultPreview preview = FaultStepEntry(&f.model, &f.project, 0).preview(fault);
    QVERIFY(preview.accepted());
    // C-A: IC = 1500∠(150° − 60°) = 1500∠90°, IA = −IC; UB stays 5.77 kV at −120°; the loop's
    // ends −UB/2 ± 2 kV∠150°: UC = (1443.38 + j2500) + (−1732.05 + j1000) = 3511.88∠94.7°,
    // UA = (3175.43 + j1500) = 3511.88∠25.3°, kept as 3.51 kV at 95° and 25°.
    QCOMPARE(preview.lines,
             (QStringList{"Ia: 1500 А, -90°", "Ib: 0 А, 0°", "Ic: 1500 А, 90°", "Ua+: 3.51 кВ, 25°",
                          "Ub+: 5.77 кВ, -120°", "Uc+: 3.51 кВ, 95°", "Ua-: 3.51 кВ, 25°", "Ub-: 5.77 кВ, -120°",
                          "Uc-: 3.51 кВ, 95°", "I0: 0.00 А, 0°"}));

    fault.voltage = 90000.0;
    const FaultPreview beyond = FaultStepEntry(&f.model, &f.project, 0).preview(fault);
    QVERIFY(!beyond.accepted());
    QVERIFY2(beyond.refusal.startsWith(QStringLiteral("Воздействие не может задать Ua+ = ")), qPrintable(beyond.refusal));
    QVERIFY(beyond.refusal.endsWith(QStringLiteral("не больше 45.00 кВ.")));
}

void TestFaultStepEntry::onlyAManualStep()
{
    Fixture f;
    QVERIFY(!FaultStepEntry(&f.model, &f.project, 2).available());
    QVERIFY(!FaultStepEntry(&f.model, &f.project, 2).enter(nullptr));
    QVERIFY(!FaultStepEntry(&f.model, &f.project, -1).apply(earthFault(10.0)));
    Test recording("Запись");
    QVERIFY(recording.makeComtrade());
    f.project.tests.push_back(recording);
    f.project.activeTestIndex = 1;
    f.model.reset();
    QVERIFY(!FaultStepEntry(&f.model, &f.project, 0).available());
    QVERIFY(f.dialogs.shown.isEmpty());
}

QTEST_MAIN(TestFaultStepEntry)
#include "tst_faultstepentry.moc"
