/*
 * Checks the project model: the kinds a test can change between, the limits of its values and
 * arrays, and what becomes of its results when steps are edited. Small builders make manual tests
 * and recordings with known records, and the data tables name an operation and the state it must
 * leave behind. One rule runs through the step editing tests: records hold only while a step
 * follows the step it was recorded after, and the interruption mark follows its step. The tests
 * share no objects, so they can run singly or in any order.
 */
#include "model/project.h"
#include "model/stepverdict.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

// Whole tests and index lists are columns in the tables below, and QVariant can carry them only
// once they are declared here.
Q_DECLARE_METATYPE(Test)
Q_DECLARE_METATYPE(std::vector<int>)

class TestProject : public QObject {
    Q_OBJECT

private slots:
    void newObjectsHaveTheirDefaults();
    void typeTransitions_data();
    void typeTransitions();
    void removingTheOnlyStepLeavesNone();
    void otherKindIsRefused();
    void stepAndComtradeAccessors();
    void clearComtradeKeepsSignal();
    void capacitiesDropSilently();
    void rmsTypes();
    void copyIsDeep();
    void perSignalSettings();
    void hasSignal_data();
    void hasSignal();
    void results_data();
    void results();
    void resetKeepsTheRecords();
    void interruptionFollowsItsStep_data();
    void interruptionFollowsItsStep();
    void interruptionIsPartOfTheTest();
    void insertStep_data();
    void insertStep();
    void reorderSteps_data();
    void reorderSteps();
    void reorderRefusesWhatIsNoOrder_data();
    void reorderRefusesWhatIsNoOrder();
    void removeStep_data();
    void removeStep();
    void copyStep_data();
    void copyStep();
    void playsLike_data();
    void playsLike();
    void recordingPlaysLike();
    void nextTestNumber_data();
    void nextTestNumber();
};

namespace {

// A step that plays: 100 A on phase A for one second at 50 Hz.
ManualStep playingStep()
{
    ManualStep step;
    // Duration and frequency come from the defaults of ManualStep, 1 s and 50 Hz, which
    // newObjectsHaveTheirDefaults() pins. If those became 0, this step would no longer count as a
    // signal.
    step.currentARms = 100;
    return step;
}

ManualStep stepWithRecords(int count)
{
    // Records come every 0.25 s and alternate, beginning with true: a count of 3 gives 0 s true,
    // 0.25 s false, 0.5 s true. Quarters are exact in a float, so tests may compare the times
    // directly.
    ManualStep step = playingStep();
    for (int k = 0; k < count; ++k)
        step.addBlockState({0.25f * static_cast<float>(k), k % 2 == 0});
    return step;
}

Test comtradeTestOf(const QByteArray& fileName, int records)
{
    // The records are all "true", 0.5 s apart. Tests that use them look at their number and their
    // times, not at a change of the contact.
    ComtradeSignal signal;
    signal.fileName = fileName;
    for (int k = 0; k < records; ++k)
        signal.addBlockState({0.5f * static_cast<float>(k), true});
    Test test(QByteArray("c"));
    test.setComtrade(signal);
    return test;
}

Test manualTestOf(const std::vector<ManualStep>& steps)
{
    // The test becomes manual with its first step, so an empty list gives a test of type None.
    Test test(QByteArray("m"));
    for (const ManualStep& step : steps)
        test.addStep(step);
    return test;
}

} // namespace

void TestProject::newObjectsHaveTheirDefaults()
{
    // Fails at compile time when a member that manages memory, such as a QByteArray, gets into a
    // step or into the records and harmonics it holds.
    static_assert(std::is_trivially_copyable_v<ManualStep>, "steps are copied as plain records");

    const Project a(QByteArray("Новый проект"));
    const Project b;
    QCOMPARE(a.activeTestIndex, -1);
    QVERIFY(a.tests.empty());
    // 32 hexadecimal digits and 4 hyphens make 36 characters. The braces that QUuid::toString()
    // adds by default must be gone, and the digits must be lower case.
    QCOMPARE(a.uuid.size(), 36);
    QCOMPARE(a.uuid.count(QLatin1Char('-')), 4);
    QVERIFY(!a.uuid.contains(QLatin1Char('{')));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(a.uuid).hasMatch());
    QVERIFY(a.uuid != b.uuid);

    const ProjectSettings s;
    // The literals carry the f because QCOMPARE wants both sides of one type, and its comparison
    // of floats allows for rounding.
    QCOMPARE(s.multPhaseCurrentA, 0.45f);
    QCOMPARE(s.multPhaseVoltageT, 0.0226f);
    QCOMPARE(s.multNullCurrent, 6.67f);
    QCOMPARE(s.sensorTypePhaseCurrent, 1);
    QCOMPARE(s.sensorTypePhaseVoltage, 0);
    QCOMPARE(s.sensorTypeNullCurrent, 1);
    QVERIFY(!s.currentAOutDiv && !s.currentBOutDiv && !s.currentCOutDiv);
    QVERIFY(s.currentNullOutDiv && s.voltageAOutDiv && s.voltageTOutDiv);

    const ManualStep step;
    QVERIFY(step.used);
    QCOMPARE(step.timeout, 1.0f);
    QCOMPARE(step.frequency, 50.0f);
    QVERIFY(!step.isInterpolated);
    QCOMPARE(step.harmonicsCount, 0);
    QCOMPARE(step.blockStatesCount, 0);
    // Goes through all outputs by the general accessors, so a new signal is covered once it is in
    // the list. rms() gives a double for each of them, whatever type the field has.
    for (OutputSignal sig : kAllOutputSignals) {
        QCOMPARE(step.rms(sig), 0.0);
        QCOMPARE(step.phase(sig), qint16(0));
    }

    const Test test(QByteArray("t"));
    QCOMPARE(test.type(), TestType::None);
    QCOMPARE(test.stepCount(), quint16(0));
}

void TestProject::typeTransitions_data()
{
    // A row is a string of letters, each one a call, run from left to right on an empty test.
    // Refused calls are part of the rows: "ac" adds a step, then has the recording refused, and
    // stays manual with one step.
    QTest::addColumn<QString>("operations");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<int>("expectedSteps");

    // a: addStep, r: removeStep(0), m: clearManual, c: makeComtrade, x: clearComtrade
    QTest::newRow("none") << "" << int(TestType::None) << 0;
    QTest::newRow("add") << "a" << int(TestType::Manual) << 1;
    QTest::newRow("add add") << "aa" << int(TestType::Manual) << 2;
    QTest::newRow("add remove") << "ar" << int(TestType::None) << 0;
    QTest::newRow("add add remove") << "aar" << int(TestType::Manual) << 1;
    QTest::newRow("add clear") << "am" << int(TestType::None) << 0;
    QTest::newRow("comtrade") << "c" << int(TestType::Comtrade) << 0;
    // Making a recording of a recording changes nothing about its type, so the second call needs
    // no guard by the caller.
    QTest::newRow("comtrade twice") << "cc" << int(TestType::Comtrade) << 0;
    QTest::newRow("comtrade cleared") << "cx" << int(TestType::None) << 0;
    QTest::newRow("manual refuses comtrade") << "ac" << int(TestType::Manual) << 1;
    QTest::newRow("comtrade refuses step") << "ca" << int(TestType::Comtrade) << 0;
    // Clearing acts on its own kind only: clearManual() leaves a recording alone, as
    // clearComtrade() leaves the steps of a manual test in the next row.
    QTest::newRow("clear manual on comtrade") << "cm" << int(TestType::Comtrade) << 0;
    QTest::newRow("clear comtrade on manual") << "ax" << int(TestType::Manual) << 1;
    QTest::newRow("remove on none") << "r" << int(TestType::None) << 0;
}

void TestProject::typeTransitions()
{
    QFETCH(QString, operations);
    QFETCH(int, expectedType);
    QFETCH(int, expectedSteps);

    Test test(QByteArray("t"));
    // The return values are dropped on purpose, since what counts is the state at the end. A
    // letter without a case does nothing, so a mistyped row would quietly test less.
    for (QChar op : operations) {
        switch (op.toLatin1()) {
        case 'a': test.addStep(); break;
        case 'r': test.removeStep(0); break;
        case 'm': test.clearManual(); break;
        case 'c': test.makeComtrade(); break;
        case 'x': test.clearComtrade(); break;
        }
    }
    QCOMPARE(int(test.type()), expectedType);
    QCOMPARE(int(test.stepCount()), expectedSteps);
    // Invariant: a manual test always has a step, no other type has one.
    QCOMPARE(test.type() == TestType::Manual, test.stepCount() > 0);
}

void TestProject::removingTheOnlyStepLeavesNone()
{
    Test test(QByteArray("t"));
    QVERIFY(test.addStep());
    test.removeStep(5); // out of range: nothing erased, still manual
    QCOMPARE(test.type(), TestType::Manual);
    // Removing the last step takes the type back to None. A manual test without steps must not
    // exist, as code that sees the type relies on a first step.
    test.removeStep(0);
    QCOMPARE(test.type(), TestType::None);
    QCOMPARE(test.stepCount(), quint16(0));
    // Being manual once does not bind the test: emptied, it can be given a step or another kind of
    // content again.
    QVERIFY(test.addStep());
    QCOMPARE(test.type(), TestType::Manual);
}

void TestProject::otherKindIsRefused()
{
    Test manual(QByteArray("m"));
    ManualStep step;
    step.currentARms = 7;
    QVERIFY(manual.addStep(step));
    ComtradeSignal signal;
    signal.fileName = "rec.cfg";
    // A copy of the whole test, so that the comparison after the refusals shows that they changed
    // nothing at all, not just that the type stayed.
    const Test before = manual;
    QVERIFY(!manual.setComtrade(signal));
    QVERIFY(!manual.makeComtrade());
    QVERIFY(manual == before);

    Test comtrade(QByteArray("c"));
    QVERIFY(comtrade.setComtrade(signal));
    const Test beforeComtrade = comtrade;
    // Both ways of adding are tried, the default step and a given one; each has to refuse on its
    // own.
    QVERIFY(!comtrade.addStep());
    QVERIFY(!comtrade.addStep(step));
    QVERIFY(comtrade == beforeComtrade);
    QCOMPARE(comtrade.comtrade()->fileName, QByteArray("rec.cfg"));
}

void TestProject::stepAndComtradeAccessors()
{
    Test test(QByteArray("t"));
    // The accessors return null for an index without a step and for content of the other kind, so
    // callers have to check the pointer before using it.
    QVERIFY(!test.step(0));
    test.addStep();
    test.addStep();
    QVERIFY(test.step(1));
    QVERIFY(!test.step(2)); // index equal to the count
    QVERIFY(!test.comtrade());

    Test comtrade(QByteArray("c"));
    // A new test has no recording to hand out, not even an empty one, until makeComtrade() or
    // setComtrade() has made it that kind.
    QVERIFY(!comtrade.comtrade());
    comtrade.makeComtrade();
    QVERIFY(comtrade.comtrade());
    QVERIFY(!comtrade.step(0));
}

void TestProject::clearComtradeKeepsSignal()
{
    Test test(QByteArray("t"));
    ComtradeSignal signal;
    signal.fileName = "a.cfg";
    // channel() gives a reference to the name for that output, so assigning to it changes the
    // signal.
    signal.channel(OutputSignal::VoltageB) = "UB";
    signal.addBlockState({0.5f, true});
    QVERIFY(test.setComtrade(signal));
    // Clearing sets the signal aside and does not wipe it: the test is of no type and gives out no
    // recording, but still remembers it.
    test.clearComtrade();
    QCOMPARE(test.type(), TestType::None);
    QVERIFY(!test.comtrade());
    // Makes it a recording again with what was set aside: file, channel and even its records. To
    // start with an empty recording, a caller therefore needs setComtrade() with a new signal.
    QVERIFY(test.makeComtrade());
    QCOMPARE(*test.comtrade(), signal);
    QCOMPARE(test.comtrade()->blockStatesCount, 1);
}

void TestProject::capacitiesDropSilently()
{
    ManualStep step;
    for (int i = 0; i < kMaxBlockStates; ++i)
        QVERIFY(step.addBlockState({float(i), i % 2 == 0}));
    // A full array refuses with false and keeps what it holds. The last place still has the time
    // kMaxBlockStates - 1 and not 1000, so the extra record has not replaced it.
    QVERIFY(!step.addBlockState({1000.0f, true}));
    QCOMPARE(step.blockStatesCount, kMaxBlockStates);
    QCOMPARE(step.blockStates[kMaxBlockStates - 1].time, float(kMaxBlockStates - 1));

    for (int i = 0; i < kMaxHarmonics; ++i) {
        Harmonic h;
        // Orders begin at 2, so the last place, index kMaxHarmonics - 1, holds the order
        // kMaxHarmonics + 1. The refused 99 must not appear there.
        h.h = i + 2;
        QVERIFY(step.addHarmonic(h));
    }
    Harmonic eleventh;
    eleventh.h = 99;
    QVERIFY(!step.addHarmonic(eleventh));
    QCOMPARE(step.harmonicsCount, kMaxHarmonics);
    QCOMPARE(step.harmonics[kMaxHarmonics - 1].h, kMaxHarmonics + 1);

    ComtradeSignal signal;
    // Five more than fit, with the results ignored: the count must stop at the limit, as anything
    // that loops up to it would otherwise read past the array.
    for (int i = 0; i < kMaxBlockStates + 5; ++i)
        signal.addBlockState({float(i), false});
    QCOMPARE(signal.blockStatesCount, kMaxBlockStates);
}

void TestProject::rmsTypes()
{
    ManualStep step;
    // The zero-sequence current is a float and keeps its fraction. The other values are whole
    // numbers and are cut, not rounded: 12.75 becomes 12, and 10500.9 becomes 10500.
    step.setRms(OutputSignal::CurrentNull, 0.25);
    step.setRms(OutputSignal::CurrentA, 12.75);
    step.setRms(OutputSignal::VoltageT, 10500.9);
    QCOMPARE(step.rms(OutputSignal::CurrentNull), 0.25);
    QCOMPARE(step.rms(OutputSignal::CurrentA), 12.0);
    QCOMPARE(step.voltageTRms, 10500);
    // Converting a double that does not fit into an integer is undefined in C++, so the value has
    // to be limited first: 1e12 ends at the largest qint32, -1e12 at the smallest.
    step.setRms(OutputSignal::VoltageA, 1e12);
    QCOMPARE(step.voltageARms, std::numeric_limits<qint32>::max());
    step.setRms(OutputSignal::VoltageB, -1e12);
    QCOMPARE(step.voltageBRms, std::numeric_limits<qint32>::min());
    // NaN compares false with both limits, so limiting alone would let it through; it needs its
    // own case and becomes 0.
    step.setRms(OutputSignal::VoltageC, std::nan(""));
    QCOMPARE(step.voltageCRms, 0);
    step.setPhase(OutputSignal::VoltageR, -120);
    QCOMPARE(step.voltageRPhase, qint16(-120));

    // Harmonics follow the same rule as the step itself: a fraction for the zero-sequence current,
    // 3.9 cut to 3 for a phase.
    Harmonic h;
    h.setRms(OutputSignal::CurrentNull, 0.5);
    h.setRms(OutputSignal::CurrentB, 3.9);
    QCOMPARE(h.currentNullRms, 0.5f);
    QCOMPARE(h.currentBRms, 3);
}

void TestProject::copyIsDeep()
{
    Project project(QByteArray("p"));
    Test test(QByteArray("t"));
    ManualStep step;
    step.addBlockState({0.1f, true});
    test.addStep(step);
    project.tests.push_back(test);

    // The copy gets a record and a current of its own. If the two shared their steps, the original
    // would show two records and 100 A.
    Test copy = project.tests[0];
    copy.step(0)->addBlockState({0.2f, false});
    copy.step(0)->currentARms = 100;
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
    QCOMPARE(project.tests[0].step(0)->currentARms, 0);
    QCOMPARE(copy.step(0)->blockStatesCount, 2);
}

void TestProject::perSignalSettings()
{
    ProjectSettings s;
    s.setCoefficient(OutputSignal::VoltageS, 0.5f);
    QCOMPARE(s.multPhaseVoltageS, 0.5f);
    s.setOutDiv(OutputSignal::CurrentB, true);
    QVERIFY(s.currentBOutDiv);

    // The sensor type is set for a group, not for one output: all phase currents, all phase
    // voltages, and the zero-sequence current by itself. CurrentC is therefore answered from the
    // phase current type, VoltageR from the voltage type.
    s.sensorTypePhaseCurrent = RogowskiDifferentiating;
    s.sensorTypePhaseVoltage = CrDifferentiating;
    s.sensorTypeNullCurrent = CtPhaseInverted;
    QVERIFY(s.differentiates(OutputSignal::CurrentC));
    QVERIFY(s.differentiates(OutputSignal::VoltageR));
    // Differentiating and inverting are separate questions. The inverted transformer inverts
    // without differentiating, and the differentiating phase sensor does not invert.
    QVERIFY(!s.differentiates(OutputSignal::CurrentNull));
    QVERIFY(s.inverts(OutputSignal::CurrentNull));
    QVERIFY(!s.inverts(OutputSignal::CurrentA));

    // The same number means different sensors in different groups: 2 is a type for the
    // zero-sequence current, but the phase currents have no such type and get an empty text.
    QCOMPARE(QString::fromUtf8(sensorTypeText(SensorGroup::NullCurrent, 2)),
             QStringLiteral("ТТ с инверсией фазы"));
    QCOMPARE(QString::fromUtf8(sensorTypeText(SensorGroup::PhaseCurrent, 2)), QString());
    QCOMPARE(QString::fromUtf8(sensorTypeText(SensorGroup::PhaseVoltage, 1)),
             QStringLiteral("C-R - дифференциирование"));
    QCOMPARE(QString::fromLatin1(outputSignalInfo(OutputSignal::VoltageR).jsonStem),
             QStringLiteral("voltage4"));
    QCOMPARE(outputSignalInfo(OutputSignal::CurrentNull).output, 7);
}

void TestProject::hasSignal_data()
{
    QTest::addColumn<Test>("test");
    QTest::addColumn<bool>("expected");

    // A step counts as a signal when it has a duration, a frequency and at least one value or
    // phase other than 0. The steps below miss one of these in turn.
    ManualStep silent;
    ManualStep phaseOnly;
    // An angle without an RMS value is enough, although the output itself stays at 0.
    phaseOnly.voltageTPhase = -30;
    ManualStep noFrequency = playingStep();
    noFrequency.frequency = 0.0f;
    ManualStep noDuration = playingStep();
    noDuration.timeout = 0.0f;
    // Its main values stay 0 and only the harmonic has 50 A, so the test counts as having no
    // signal.
    ManualStep harmonicOnly;
    Harmonic harmonic;
    harmonic.h = 3;
    harmonic.currentARms = 50;
    harmonicOnly.addHarmonic(harmonic);
    ManualStep unused = playingStep();
    unused.used = false;
    ManualStep zeroSequence;
    // 0.5 A is there to catch a check that converts to whole numbers, where it would become 0.
    zeroSequence.currentNullRms = 0.5f;

    QTest::newRow("all values 0") << manualTestOf({silent}) << false;
    QTest::newRow("one current") << manualTestOf({playingStep()}) << true;
    QTest::newRow("only a phase") << manualTestOf({phaseOnly}) << true;
    QTest::newRow("zero-sequence current, a fraction") << manualTestOf({zeroSequence}) << true;
    QTest::newRow("frequency 0") << manualTestOf({noFrequency}) << false;
    QTest::newRow("duration 0") << manualTestOf({noDuration}) << false;
    QTest::newRow("harmonics are not looked at") << manualTestOf({harmonicOnly}) << false;
    QTest::newRow("unused steps count") << manualTestOf({unused}) << true;
    // One playing step is enough, wherever it stands: the search must not stop at the silent step
    // or at the one without duration.
    QTest::newRow("one playing step of three") << manualTestOf({silent, noDuration, playingStep()}) << true;
    QTest::newRow("COMTRADE with a file") << comtradeTestOf("rec.cfg", 0) << true;
    // For a recording the file name decides. The three records show that results do not make up
    // for a missing file.
    QTest::newRow("COMTRADE without a file") << comtradeTestOf(QByteArray(), 3) << false;
    QTest::newRow("no signal") << Test(QByteArray("n")) << false;
}

void TestProject::hasSignal()
{
    QFETCH(Test, test);
    QFETCH(bool, expected);
    QCOMPARE(test.hasSignal(), expected);
}

void TestProject::results_data()
{
    QTest::addColumn<Test>("test");
    // "whole" expects a record in every step, "any" in at least one. They differ for a run that
    // covered only some of the steps, as in the second row.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("any");

    QTest::newRow("every step has a record") << manualTestOf({stepWithRecords(1), stepWithRecords(3)}) << true << true;
    QTest::newRow("one step of two") << manualTestOf({stepWithRecords(2), stepWithRecords(0)}) << false << true;
    QTest::newRow("no step") << manualTestOf({stepWithRecords(0), stepWithRecords(0)}) << false << false;
    QTest::newRow("recording with records") << comtradeTestOf("rec.cfg", 2) << true << true;
    QTest::newRow("recording without") << comtradeTestOf("rec.cfg", 0) << false << false;
    // A test without steps must not count as complete just because no step lacks a record.
    QTest::newRow("no signal") << Test(QByteArray("n")) << false << false;
}

void TestProject::results()
{
    QFETCH(Test, test);
    QFETCH(bool, whole);
    QFETCH(bool, any);
    QCOMPARE(test.hasResults(), whole);
    QCOMPARE(test.hasAnyResult(), any);
}

void TestProject::resetKeepsTheRecords()
{
    Test manual = manualTestOf({stepWithRecords(2), stepWithRecords(3)});
    // The played duration is a result like the records, so the reset has to clear it too.
    manual.step(0)->playedDuration = 0.25;
    manual.resetResults();
    QCOMPARE(manual.step(0)->playedDuration, 0.0);
    QVERIFY(!manual.hasAnyResult());
    // Looks at each step, because hasAnyResult() would also be false if it had stopped looking too
    // early.
    for (quint16 i = 0; i < manual.stepCount(); ++i)
        QCOMPARE(manual.step(i)->blockStatesCount, 0);
    // Only the count goes: the records are still there, as a file written before held them.
    QCOMPARE(manual.step(1)->blockStates[2], (BlockState{0.5f, true}));

    Test recording = comtradeTestOf("rec.cfg", 2);
    // The file name has to survive: a reset takes away what was measured, not what is played.
    recording.resetResults();
    QCOMPARE(recording.comtrade()->blockStatesCount, 0);
    QCOMPARE(recording.comtrade()->blockStates[1], (BlockState{0.5f, true}));
    QCOMPARE(recording.comtrade()->fileName, QByteArray("rec.cfg"));

    // Without results, no run is marked as cut short either.
    Test stopped = manualTestOf({stepWithRecords(2), stepWithRecords(1)});
    // The mark belongs to the run whose results are going. Left behind, it would point at step 1
    // of a run of which nothing remains.
    stopped.markInterrupted(1);
    stopped.resetResults();
    QVERIFY(!stopped.interrupted);
    QCOMPARE(stopped.interruptedStep, -1);
}

void TestProject::interruptionFollowsItsStep_data()
{
    // One word and its numbers. "insert 2" puts a step before the one at index 2. "order 0 2 1 3"
    // lists old indexes by new position, so the old step 2 lands in position 1.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<int>("step");

    // A run stopped in step 2 of four (0-based).
    QTest::newRow("a later step removed") << "remove 3" << true << 2;
    QTest::newRow("an earlier step removed: it moves up") << "remove 0" << true << 1;
    // The step is gone, but the run was still cut short: the flag stays, and -1 says that no
    // remaining step carries it.
    QTest::newRow("its own step removed: the run stays interrupted") << "remove 2" << true << -1;
    QTest::newRow("an index beyond the steps") << "remove 9" << true << 2;
    QTest::newRow("a step added at the end") << "add" << true << 2;
    // Inserting at index 2 pushes the marked step itself to 3, while inserting at 3 puts the new
    // step behind it and leaves the mark at 2.
    QTest::newRow("a step inserted above it: it moves down") << "insert 2" << true << 3;
    QTest::newRow("a step inserted above an earlier one") << "insert 0" << true << 3;
    QTest::newRow("a step inserted below it") << "insert 3" << true << 2;
    QTest::newRow("moved up past step 1") << "order 0 2 1 3" << true << 1;
    QTest::newRow("the step after it moved up past it") << "order 0 1 3 2" << true << 3;
    QTest::newRow("steps before it swapped") << "order 1 0 2 3" << true << 2;
    // Without steps there are no results to qualify, so the flag goes as well as the index.
    // Removing the steps one by one has to end the same way.
    QTest::newRow("cleared: no steps, no results") << "clear" << false << -1;
    QTest::newRow("every step removed") << "remove all" << false << -1;
}

void TestProject::interruptionFollowsItsStep()
{
    QFETCH(QString, operation);
    QFETCH(bool, interrupted);
    QFETCH(int, step);
    // Set up like a real stop in step 2: the first three steps have records, the fourth was not
    // reached and has none.
    Test test = manualTestOf({stepWithRecords(2), stepWithRecords(2), stepWithRecords(1), playingStep()});
    test.markInterrupted(2);
    if (operation == QLatin1String("add")) {
        test.addStep();
    } else if (operation == QLatin1String("clear")) {
        test.clearManual();
    } else if (operation == QLatin1String("remove all")) {
        // Has to be tested before the general removal at the end, where "all" would be read as the
        // number 0 and take away just one step.
        while (test.stepCount() > 0)
            test.removeStep(0);
    } else if (operation.startsWith(QLatin1String("insert"))) {
        QVERIFY(test.insertStep(static_cast<quint16>(operation.section(QLatin1Char(' '), 1).toInt()), ManualStep()));
    } else if (operation.startsWith(QLatin1String("order"))) {
        std::vector<int> order;
        // mid(1) skips the word "order", and the rest are the indexes.
        for (const QString& from : operation.split(QLatin1Char(' ')).mid(1))
            order.push_back(from.toInt());
        QVERIFY(test.reorderSteps(order));
    } else {
        test.removeStep(static_cast<quint16>(operation.section(QLatin1Char(' '), 1).toInt()));
    }
    QCOMPARE(test.interrupted, interrupted);
    QCOMPARE(test.interruptedStep, step);
}

void TestProject::interruptionIsPartOfTheTest()
{
    const Test clean = manualTestOf({stepWithRecords(2), stepWithRecords(1)});
    QVERIFY(!clean.interrupted);
    QCOMPARE(clean.interruptedStep, -1);
    Test stopped = clean;
    stopped.markInterrupted(1);
    // Equality takes in the flag and the step, so two tests with the same records differ when one
    // run was stopped, or was stopped elsewhere.
    QVERIFY(stopped != clean);
    Test elsewhere = clean;
    elsewhere.markInterrupted(0);
    QVERIFY(stopped != elsewhere);
    // A copy has to carry the mark along, or a duplicated test would pass off a stopped run as a
    // whole one.
    QVERIFY(Test(stopped) == stopped);

    // A recording is marked in its only step; set aside with its signal, it comes back with it.
    Test recording = comtradeTestOf("rec.cfg", 2);
    recording.markInterrupted(0);
    recording.clearComtrade();
    QVERIFY(recording.makeComtrade());
    QVERIFY(recording.interrupted);
    QCOMPARE(recording.interruptedStep, 0);
}

namespace {

// Steps told apart by their current on phase A (1, 2, 3 ... A), with `records` block-contact
// records each.
Test numberedSteps(int count, int records)
{
    // Step k has k + 1 amperes and a first record at k + 1 milliseconds: the third step has 3 A
    // and 0.003 s. This lets stepsOf() see whether records have stayed with their step.
    std::vector<ManualStep> steps;
    for (int k = 0; k < count; ++k) {
        ManualStep step = stepWithRecords(records);
        step.currentARms = k + 1;
        // Each step's first record tells whose it is.
        step.blockStates[0].time = 0.001f * static_cast<float>(k + 1);
        steps.push_back(step);
    }
    return manualTestOf(steps);
}

// The steps by their number, and which of them still hold their own records ("r"), or another
// step's ("?").
QString stepsOf(const Test& test)
{
    QStringList steps;
    for (quint16 k = 0; k < test.stepCount(); ++k) {
        const ManualStep& step = *test.step(k);
        QString records;
        // The exact comparison of floats works here because numberedSteps() calculated the time
        // with the same product, 0.001f times the current. Any other formula there would turn
        // every "r" into "?".
        if (step.blockStatesCount > 0)
            records = step.blockStates[0].time == 0.001f * static_cast<float>(step.currentARms) ? QStringLiteral("r")
                                                                                              : QStringLiteral("?");
        steps << QString::number(step.currentARms) + records;
    }
    return steps.join(QLatin1Char(' '));
}

// A run stopped in the step at `index`, which it left with its records so far; it never reached
// the steps after it.
void interruptIn(Test& test, int index)
{
    // A negative index stands for a run that went to its end: no mark, and all steps keep their
    // records.
    if (index < 0)
        return;
    test.markInterrupted(index);
    // Steps after the stop were not reached, so their results are cleared; the marked step keeps
    // what it had recorded so far.
    for (int k = index + 1; k < test.stepCount(); ++k)
        test.step(static_cast<quint16>(k))->clearResults();
}

} // namespace

void TestProject::insertStep_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("steps");

    // The new step (0 A) has no records; the step that now follows it lost its own, which it
    // recorded after another step.
    QTest::newRow("above the first") << 0 << "0 1 2r 3r";
    QTest::newRow("above the second") << 1 << "1r 0 2 3r";
    QTest::newRow("above the last") << 2 << "1r 2r 0 3";
    // Nothing follows the new step here, so no record is lost. In the rows above it is just the
    // next step that loses its own; steps further down still follow the same neighbour.
    QTest::newRow("at the end") << 3 << "1r 2r 3r 0";
}

void TestProject::insertStep()
{
    QFETCH(int, index);
    QFETCH(QString, steps);
    Test test = numberedSteps(3, 2);
    ManualStep inserted;
    // 0.125 is exact in a float and differs from the default of 1 s, so the check below shows that
    // the given step went in and not a default one.
    inserted.timeout = 0.125f;
    QVERIFY(test.insertStep(static_cast<quint16>(index), inserted));
    QCOMPARE(stepsOf(test), steps);
    QCOMPARE(test.step(static_cast<quint16>(index))->timeout, 0.125f);
    // The test now has four steps: index 4 would still mean the end, 5 leaves a gap and is refused
    // without changing the count.
    QVERIFY(!test.insertStep(5, inserted));
    QCOMPARE(test.stepCount(), quint16(4));

    // A test without steps takes its first; a recording takes none.
    Test empty(QByteArray("e"));
    // With no steps, index 0 is both the start and the end, and the insertion turns the test into
    // a manual one just as addStep() does.
    QVERIFY(empty.insertStep(0, inserted));
    QCOMPARE(empty.type(), TestType::Manual);
    Test recording = comtradeTestOf("rec.cfg", 1);
    QVERIFY(!recording.insertStep(0, inserted));
    QCOMPARE(recording.type(), TestType::Comtrade);
}

void TestProject::reorderSteps_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("interruptedIn");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("interruptedStep");

    // Five steps with records; a step keeps them only where it follows the step it followed.
    QTest::newRow("unchanged") << "0 1 2 3 4" << -1 << "1r 2r 3r 4r 5r" << -1;
    QTest::newRow("step 3 up") << "0 2 1 3 4" << -1 << "1r 3 2 4 5r" << -1;
    // The new sequence is 1, 3, 4, 2, 5. Step 4 still follows 3 and keeps its records. Step 3 now
    // follows 1, step 2 follows 4 and step 5 follows 2, so these three lose theirs.
    QTest::newRow("steps 3 and 4 up together") << "0 2 3 1 4" << -1 << "1r 3 4r 2 5" << -1;
    // Being first counts as a place as well: step 2 followed step 1 and now follows nothing, so it
    // loses its records, and so does step 1, which used to be first.
    QTest::newRow("the first down") << "1 0 2 3 4" << -1 << "2 1 3 4r 5r" << -1;
    QTest::newRow("the last up") << "0 1 2 4 3" << -1 << "1r 2r 3r 5 4" << -1;
    QTest::newRow("steps 1 and 3 down, each past the next") << "1 0 3 2 4" << -1 << "2 1 4 3 5" << -1;
    // A run stopped in step 3: the mark follows its step, and steps after it hold nothing.
    QTest::newRow("interrupted step up") << "0 2 1 3 4" << 2 << "1r 3 2 4 5" << 1;
    // Step 2 still follows step 1, yet it loses its records: both now stand after the interrupted
    // step, where a stopped run has nothing to show.
    QTest::newRow("steps 1 and 2 down past the interrupted one") << "2 0 1 3 4" << 2 << "3 1 2 4 5" << 0;
    // The swapped steps had no records before either, and the mark stays at 2 because its own step
    // did not move.
    QTest::newRow("later steps swapped") << "0 1 2 4 3" << 2 << "1r 2r 3r 5 4" << 2;
}

void TestProject::reorderSteps()
{
    QFETCH(QString, order);
    QFETCH(int, interruptedIn);
    QFETCH(QString, steps);
    QFETCH(int, interruptedStep);

    Test test = numberedSteps(5, 2);
    // The run has to be stopped before the steps are moved, since it is the move that must carry
    // the mark along.
    interruptIn(test, interruptedIn);
    std::vector<int> positions;
    for (const QString& from : order.split(QLatin1Char(' ')))
        positions.push_back(from.toInt());
    QVERIFY(test.reorderSteps(positions));
    QCOMPARE(stepsOf(test), steps);
    QCOMPARE(test.interruptedStep, interruptedStep);
    // Reordering neither sets nor clears the flag, as every step is still there afterwards.
    QCOMPARE(test.interrupted, interruptedIn >= 0);
}

void TestProject::reorderRefusesWhatIsNoOrder_data()
{
    QTest::addColumn<std::vector<int>>("order");
    QTest::newRow("too short") << std::vector<int>{0, 1};
    QTest::newRow("too long") << std::vector<int>{0, 1, 2, 3};
    // The length is right and all indexes exist, but step 1 would be doubled and step 2 lost.
    // Checking length and range alone would let it pass.
    QTest::newRow("a step twice") << std::vector<int>{0, 1, 1};
    QTest::newRow("no such step") << std::vector<int>{0, 1, 3};
    // The lower bound matters as much as the upper one, because the numbers are used to reach into
    // the steps.
    QTest::newRow("negative") << std::vector<int>{-1, 0, 1};
}

void TestProject::reorderRefusesWhatIsNoOrder()
{
    QFETCH(std::vector<int>, order);
    Test test = numberedSteps(3, 1);
    const Test before = test;
    QVERIFY(!test.reorderSteps(order));
    // A refusal leaves the whole test alone: steps, records and mark. The list must therefore be
    // checked to its end before the first step moves.
    QVERIFY(test == before);
}

void TestProject::removeStep_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("interruptedIn");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("interruptedStep");

    // Five steps with records; the step that moves up into the gap now follows another step.
    QTest::newRow("the first") << 0 << -1 << "2 3r 4r 5r" << -1;
    // With step 3 gone, step 4 follows step 2 and loses its records, while step 5 still follows
    // step 4 and keeps them.
    QTest::newRow("a middle one") << 2 << -1 << "1r 2r 4 5r" << -1;
    QTest::newRow("the last") << 4 << -1 << "1r 2r 3r 4r" << -1;
    // An index without a step changes nothing, so all records stay.
    QTest::newRow("beyond the steps") << 9 << -1 << "1r 2r 3r 4r 5r" << -1;
    // A run stopped in step 3 (records "1r 2r 3r 4 5").
    QTest::newRow("the step before the interrupted one") << 1 << 2 << "1r 3 4 5" << 1;
    QTest::newRow("the first, before the interrupted one") << 0 << 2 << "2 3r 4 5" << 1;
    // The index becomes -1 while the test still counts as interrupted. The steps left over had no
    // records after the stop, and steps 1 and 2 keep theirs.
    QTest::newRow("the interrupted one") << 2 << 2 << "1r 2r 4 5" << -1;
    QTest::newRow("the step after the interrupted one") << 3 << 2 << "1r 2r 3r 5" << 2;
}

void TestProject::removeStep()
{
    QFETCH(int, index);
    QFETCH(int, interruptedIn);
    QFETCH(QString, steps);
    QFETCH(int, interruptedStep);

    Test test = numberedSteps(5, 2);
    // Every step gets a played duration before the run is stopped, so that stopping clears it for
    // the steps not reached. In the other order they would have a duration without records, and
    // the last check would fail.
    for (quint16 k = 0; k < test.stepCount(); ++k)
        test.step(k)->playedDuration = 1.0;
    interruptIn(test, interruptedIn);
    test.removeStep(static_cast<quint16>(index));
    QCOMPARE(stepsOf(test), steps);
    QCOMPARE(test.interrupted, interruptedIn >= 0);
    QCOMPARE(test.interruptedStep, interruptedStep);
    // How long a step played is a result as well, and goes with the records.
    for (quint16 k = 0; k < test.stepCount(); ++k)
        QCOMPARE(test.step(k)->playedDuration, test.step(k)->blockStatesCount > 0 ? 1.0 : 0.0);
}

void TestProject::copyStep_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("interruptedIn");
    QTest::addColumn<QString>("steps");

    // The copy goes to the end, after another step than its original: it has no records, and
    // the original and every other step keep theirs.
    QTest::newRow("the first") << 0 << -1 << "1r 2r 3r 1";
    QTest::newRow("a middle one") << 1 << -1 << "1r 2r 3r 2";
    // Even a copy that directly follows its original has no records: it was not played, whatever
    // stands before it.
    QTest::newRow("the last, copied after itself") << 2 << -1 << "1r 2r 3r 3";
    // Step 3 has no records because the run stopped before it, not because of the copy.
    QTest::newRow("in a run stopped in step 2") << 0 << 1 << "1r 2r 3 1";
}

void TestProject::copyStep()
{
    QFETCH(int, index);
    QFETCH(int, interruptedIn);
    QFETCH(QString, steps);

    // Each step expects the contact back "Вкл" at 0.25 s, where its second record has it.
    Test test = numberedSteps(3, 2);
    // Everything a step can hold is filled in, expectation, tolerance, played duration and a
    // harmonic, so that the comparison below shows what the copy takes over and what it leaves.
    for (quint16 k = 0; k < test.stepCount(); ++k) {
        ManualStep& s = *test.step(k);
        s.expectedChange = ExpectedChange::Reset;
        s.expectedTime = 0.25;
        s.tolerancePlus = 0.01;
        s.playedDuration = 1.0;
        s.harmonicsCount = 1;
        s.harmonics[0].h = 3;
    }
    interruptIn(test, interruptedIn);
    // Taken by value: it has to show the step as it was before copying, and a pointer into the
    // test may not survive the growth of its steps.
    const ManualStep original = *test.step(static_cast<quint16>(index));
    // The original passes first: the change back at 0.25 s is exactly where it is expected.
    // Otherwise the missing verdict of the copy would prove nothing.
    QCOMPARE(StepVerdict::of(test, static_cast<quint16>(index)).outcome, StepVerdict::Outcome::Pass);

    QVERIFY(test.copyStep(static_cast<quint16>(index)));
    QCOMPARE(stepsOf(test), steps);
    // The copy goes behind all other steps, so the mark needs no shift.
    QCOMPARE(test.interruptedStep, interruptedIn);
    const quint16 last = test.stepCount() - 1;
    // The expected copy is the original less its results: no records and no played duration, but
    // the same signal, harmonic and expectation.
    ManualStep withoutResults = original;
    withoutResults.blockStatesCount = 0;
    withoutResults.playedDuration = 0.0;
    QVERIFY(*test.step(last) == withoutResults);
    QCOMPARE(test.step(last)->expectedChange, ExpectedChange::Reset);
    // The copy expects the same change but has nothing recorded, so it gets no verdict rather than
    // a failure.
    QCOMPARE(StepVerdict::of(test, last).outcome, StepVerdict::Outcome::None);
    QVERIFY(*test.step(static_cast<quint16>(index)) == original);

    // Four steps have the indexes 0 to 3, so last + 1 is the first one without a step.
    QVERIFY(!test.copyStep(last + 1));
    QCOMPARE(test.stepCount(), quint16(4));
    Test empty(QByteArray("e"));
    QVERIFY(!empty.copyStep(0));
    QCOMPARE(empty.type(), TestType::None);
    Test recording = comtradeTestOf("rec.cfg", 1);
    QVERIFY(!recording.copyStep(0));
    QCOMPARE(recording.type(), TestType::Comtrade);
}

void TestProject::playsLike_data()
{
    QTest::addColumn<QString>("change");
    // "same" says whether results recorded with one step would also hold for the other, so it is
    // false for whatever changes the output or the end of the step.
    QTest::addColumn<bool>("same");

    QTest::newRow("results only") << "results" << true;
    QTest::newRow("a harmonic beyond the count") << "stale harmonic" << true;
    QTest::newRow("RMS value") << "rms" << false;
    QTest::newRow("zero-sequence RMS by a fraction") << "null rms" << false;
    QTest::newRow("phase") << "phase" << false;
    QTest::newRow("frequency") << "frequency" << false;
    QTest::newRow("duration") << "timeout" << false;
    QTest::newRow("transition") << "smooth" << false;
    // An unused step plays nothing, so the flag changes the output even though all values agree.
    QTest::newRow("used flag") << "unused" << false;
    QTest::newRow("harmonics count") << "count" << false;
    QTest::newRow("harmonic order") << "order" << false;
    QTest::newRow("harmonic RMS") << "harmonic rms" << false;
    QTest::newRow("played duration") << "played" << true;
    // Where a step ends: only a mark in force (with an expected trip or reset) decides it.
    QTest::newRow("marked to end on the trip") << "end on trip" << false;
    QTest::newRow("marked, but nothing to end on") << "end on nothing" << true;
    QTest::newRow("delay after the contact") << "delay of marked" << false;
    // Without the mark the delay has no effect, so a different delay still plays the same. In the
    // row above, the mark makes it count.
    QTest::newRow("delay of an unmarked step") << "delay of unmarked" << true;
    QTest::newRow("marked step expects the reset instead") << "reset instead" << false;
    QTest::newRow("unmarked step expects the reset instead") << "unmarked reset instead" << true;
}

void TestProject::playsLike()
{
    QFETCH(QString, change);
    QFETCH(bool, same);
    ManualStep step = stepWithRecords(2);
    Harmonic third;
    third.h = 3;
    third.currentARms = 10;
    // One harmonic of order 3 in place 0. Places from 1 on lie beyond the count, which the "stale
    // harmonic" case uses by writing to place 5.
    step.addHarmonic(third);
    // Starts as an exact copy, so what a branch below changes in it is the one difference between
    // the two.
    ManualStep other = step;
    if (change == QLatin1String("results"))
        other.addBlockState({1.5f, true});
    else if (change == QLatin1String("stale harmonic"))
        other.harmonics[5].currentBRms = 99;
    else if (change == QLatin1String("rms"))
        other.voltageTRms = 1;
    else if (change == QLatin1String("null rms"))
        other.currentNullRms = 0.25f;
    else if (change == QLatin1String("phase"))
        other.currentAPhase = -1;
    else if (change == QLatin1String("frequency"))
        other.frequency = 50.5f;
    else if (change == QLatin1String("timeout"))
        other.timeout = 1.1f;
    else if (change == QLatin1String("smooth"))
        other.isInterpolated = true;
    else if (change == QLatin1String("unused"))
        other.used = false;
    else if (change == QLatin1String("count"))
        other.harmonicsCount = 0;
    else if (change == QLatin1String("order"))
        other.harmonics[0].h = 5;
    else if (change == QLatin1String("harmonic rms"))
        other.harmonics[0].currentARms = 11;
    else if (change == QLatin1String("end on trip")) {
        // Both steps get the expectation and only one gets the mark, so the result depends on the
        // mark alone. The cases below set up both sides in the same way.
        step.expectedChange = other.expectedChange = ExpectedChange::Trip;
        other.endOnContact = true;
    } else if (change == QLatin1String("end on nothing")) {
        // With "no change" expected there is no contact change to end the step, so the mark has no
        // effect and both last their full time.
        step.expectedChange = other.expectedChange = ExpectedChange::NoChange;
        other.endOnContact = true;
    } else if (change == QLatin1String("delay of marked") || change == QLatin1String("reset instead")) {
        step.expectedChange = other.expectedChange = ExpectedChange::Trip;
        // Both are marked, so that the delay, or the change they wait for, decides when they end.
        step.endOnContact = other.endOnContact = true;
        if (change == QLatin1String("reset instead"))
            other.expectedChange = ExpectedChange::Reset;
        else
            other.triggerDelay = 0.05;
    } else if (change == QLatin1String("delay of unmarked")) {
        step.expectedChange = other.expectedChange = ExpectedChange::Trip;
        other.triggerDelay = 0.05;
    } else if (change == QLatin1String("unmarked reset instead")) {
        // The expectations differ, but neither step is marked: they are judged differently and
        // still play the same.
        step.expectedChange = ExpectedChange::Trip;
        other.expectedChange = ExpectedChange::Reset;
    } else if (change == QLatin1String("played"))
        other.playedDuration = 0.4;
    // Asked both ways round, since the answer must not depend on which of the two steps is the
    // edited one.
    QCOMPARE(step.playsLike(other), same);
    QCOMPARE(other.playsLike(step), same);
    // A file holds everything but a harmonic beyond the count.
    QCOMPARE(step == other, change == QLatin1String("stale harmonic"));
}

void TestProject::recordingPlaysLike()
{
    // A recording plays alike with the same file and channels, whatever its results.
    const Test a = comtradeTestOf("rec.cfg", 2);
    // The same file without any records, against two in the other: the results must not matter.
    Test b = comtradeTestOf("rec.cfg", 0);
    QVERIFY(a.comtrade()->playsLike(*b.comtrade()));
    b.comtrade()->channel(OutputSignal::VoltageS) = "UB";
    QVERIFY(!a.comtrade()->playsLike(*b.comtrade()));
    QVERIFY(!a.comtrade()->playsLike(*comtradeTestOf("other.cfg", 2).comtrade()));
    // Another stretch of the same recording plays otherwise; the whole one is the stretch unset.
    Test c = comtradeTestOf("rec.cfg", 0);
    // An end set for the stretch plays less than the whole recording, which has none set.
    c.comtrade()->playTo = 0.5;
    QVERIFY(!a.comtrade()->playsLike(*c.comtrade()));
    c.comtrade()->playTo.reset();
    // A start set to 0.0 is not the same as no start: the two count as different even with the end
    // unset again.
    c.comtrade()->playFrom = 0.0;
    QVERIFY(!a.comtrade()->playsLike(*c.comtrade()));
}

void TestProject::nextTestNumber_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("expected");

    // Takes up every number from 1 to 1000, for the last row.
    QStringList all;
    for (int n = 1; n <= 1000; ++n)
        all << QStringLiteral("Новый тест %1").arg(n);

    QTest::newRow("no tests") << QStringList() << 1;
    QTest::newRow("one and two") << QStringList{"Новый тест 1", "Новый тест 2"} << 3;
    // The smallest free number is taken, not the one after the largest: with 2 and 3 in use the
    // answer is 1.
    QTest::newRow("a gap is filled") << QStringList{"Новый тест 2", "Новый тест 3"} << 1;
    // A test named just "7" occupies 7, but the search goes up from 1 and stops at 3 before
    // reaching it. The next row takes 1 to 6 as well, so that 7 is reached and skipped.
    QTest::newRow("a bare number counts") << QStringList{"Новый тест 1", "7", "Новый тест 2"} << 3;
    QTest::newRow("the bare number taken")
        << QStringList{"Новый тест 1", "Новый тест 2", "Новый тест 3", "Новый тест 4", "Новый тест 5",
                       "Новый тест 6", "7"}
        << 8;
    // What follows the prefix has to be a number and nothing else. "1 копия" is none, so 1 is
    // still free.
    QTest::newRow("text after the number") << QStringList{"Новый тест 1 копия"} << 1;
    QTest::newRow("text before the prefix") << QStringList{"Старый Новый тест 1"} << 2;
    // The text is read after the last prefix in the name, so this one occupies 1 and not 5. In the
    // row above, the text in front of the prefix is ignored for the same reason.
    QTest::newRow("the last prefix counts") << QStringList{"Новый тест 5Новый тест 1"} << 2;
    // Compared as a number, not as text: 01 occupies 1.
    QTest::newRow("leading zero") << QStringList{"Новый тест 01"} << 2;
    // The search ends at 1000 and returns it although it is taken, so the result is a suggestion
    // and no promise that the name is free.
    QTest::newRow("all taken") << all << 1000;
}

void TestProject::nextTestNumber()
{
    QFETCH(QStringList, names);
    QFETCH(int, expected);
    Project project(QByteArray("p"));
    // Names are stored as UTF-8 bytes, so the Cyrillic prefix has to be decoded before it can
    // match.
    for (const QString& name : names)
        project.tests.emplace_back(name.toUtf8());
    // The prefix ends with a blank, which is part of what is matched; the number follows it
    // directly.
    QCOMPARE(project.nextTestNumber(QStringLiteral("Новый тест ")), expected);
}

QTEST_APPLESS_MAIN(TestProject)
#include "tst_project.moc"
