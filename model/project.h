#pragma once

#include "model/blockstate.h"
#include "model/faultentry.h"
#include "model/outputsignal.h"
#include "model/pickupsearch.h"
#include "model/timecharacteristic.h"
#include "model/testobject.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ResultBasis;
struct ResultContext;

constexpr int kMaxHarmonics = 10;
constexpr int kMaxBlockStates = 100;
constexpr qint32 kDefaultRunRecordRate = 4000;

// Project-wide settings; the defaults are those of a new project.
struct ProjectSettings {
    float multPhaseCurrentA = 0.45f;
    float multPhaseCurrentB = 0.45f;
    float multPhaseCurrentC = 0.45f;
    float multPhaseVoltageA = 0.0226f;
    float multPhaseVoltageB = 0.0226f;
    float multPhaseVoltageC = 0.0226f;
    float multPhaseVoltageR = 0.0226f;
    float multPhaseVoltageS = 0.0226f;
    float multPhaseVoltageT = 0.0226f;
    float multNullCurrent = 6.67f;
    qint32 sensorTypePhaseCurrent = RogowskiDifferentiating;
    qint32 sensorTypePhaseVoltage = DividerPlain;
    qint32 sensorTypeNullCurrent = RogowskiDifferentiating;
    bool currentAOutDiv = false;
    bool currentBOutDiv = false;
    bool currentCOutDiv = false;
    bool currentNullOutDiv = true;
    bool voltageAOutDiv = true;
    bool voltageBOutDiv = true;
    bool voltageCOutDiv = true;
    bool voltageROutDiv = true;
    bool voltageSOutDiv = true;
    bool voltageTOutDiv = true;
    qint32 currGroupCheckIndex = 0;
    qint32 voltGroupCheckIndex = 0;
    // Every run writes a COMTRADE record of what it played beside the project file, at this
    // many samples per second.
    bool saveRunRecord = false;
    qint32 runRecordRate = kDefaultRunRecordRate;

    // The rates a run record can take: whole divisions of the 48000 samples per second played,
    // from 1000 up, so that every recorded sample is a played one.
    static bool isRunRecordRate(qint32 rate);

    // Per-signal views of the fields above, in OutputSignal order.
    float coefficient(OutputSignal signal) const;
    void setCoefficient(OutputSignal signal, float value);
    bool outDiv(OutputSignal signal) const;
    void setOutDiv(OutputSignal signal, bool value);
    // The sensor setting that covers the signal.
    qint32 sensorType(OutputSignal signal) const;
    // Whether the signal is played as a differentiating sensor delivers it, or inverted.
    bool differentiates(OutputSignal signal) const;
    bool inverts(OutputSignal signal) const;

    bool operator==(const ProjectSettings& other) const;
    bool operator!=(const ProjectSettings& other) const { return !(*this == other); }
};

// One extra sinusoid of a manual step; its order is a multiple of the step frequency.
struct Harmonic {
    qint32 currentARms = 0;
    qint32 currentBRms = 0;
    qint32 currentCRms = 0;
    float currentNullRms = 0.0f;
    qint32 voltageARms = 0;
    qint32 voltageBRms = 0;
    qint32 voltageCRms = 0;
    qint32 voltageRRms = 0;
    qint32 voltageSRms = 0;
    qint32 voltageTRms = 0;
    qint32 h = 0; // 0: the order has not been set

    // RMS in amperes or volts; setting converts to the field's type, dropping the fraction of
    // an integer field.
    double rms(OutputSignal signal) const;
    void setRms(OutputSignal signal, double value);

    bool operator==(const Harmonic& other) const;
};

// What a step expects of the block contact: a change to "Откл" (Trip), a change to "Вкл" (Reset),
// or no change within the step (NoChange). A step that expects nothing is not assessed.
enum class ExpectedChange : qint32 { Unassessed = 0, Trip = 1, Reset = 2, NoChange = 3 };

// A row of a manual sequence. Fixed size and trivially copyable: the harmonics and results are
// inline arrays with a count, so a step never moves its data on its own.
struct ManualStep {
    bool used = true;
    float timeout = 1.0f;
    qint32 currentARms = 0;
    qint16 currentAPhase = 0;
    qint32 currentBRms = 0;
    qint16 currentBPhase = 0;
    qint32 currentCRms = 0;
    qint16 currentCPhase = 0;
    float currentNullRms = 0.0f;
    qint16 currentNullPhase = 0;
    qint32 voltageARms = 0;
    qint16 voltageAPhase = 0;
    qint32 voltageBRms = 0;
    qint16 voltageBPhase = 0;
    qint32 voltageCRms = 0;
    qint16 voltageCPhase = 0;
    qint32 voltageRRms = 0;
    qint16 voltageRPhase = 0;
    qint32 voltageSRms = 0;
    qint16 voltageSPhase = 0;
    qint32 voltageTRms = 0;
    qint16 voltageTPhase = 0;
    float frequency = 50.0f;
    bool isInterpolated = false;
    qint32 harmonicsCount = 0;
    qint32 blockStatesCount = 0;
    Harmonic harmonics[kMaxHarmonics] = {};
    BlockState blockStates[kMaxBlockStates] = {};
    // The assessment: the nominal time of a Trip or Reset from the step's start, and how far the
    // change may lie before and after it (seconds, or a percentage of the nominal time: the
    // wider of the two applies on each side).
    ExpectedChange expectedChange = ExpectedChange::Unassessed;
    double expectedTime = 0.0;
    double toleranceMinus = 0.0;
    double tolerancePlus = 0.0;
    double tolerancePercent = 0.0;
    // The step ends once its expected change has been seen and triggerDelay (seconds) has
    // passed; its timeout is then only the limit.
    bool endOnContact = false;
    double triggerDelay = 0.0;
    // A result of the last run: how long the step really played (seconds, from its sample
    // count); 0 when none was recorded.
    double playedDuration = 0.0;
    // The fault the step's fundamentals were entered as; none once they are edited otherwise.
    // It describes them and never decides what plays.
    std::optional<Fault> fault;

    double rms(OutputSignal signal) const;
    void setRms(OutputSignal signal, double value);
    qint16 phase(OutputSignal signal) const;
    void setPhase(OutputSignal signal, qint16 degrees);

    // Both drop the record silently when the step is full; true when it was stored.
    bool addHarmonic(const Harmonic& harmonic);
    bool addBlockState(const BlockState& state);

    // The mark is in force: it needs an expected Trip or Reset to end on. A mark left on a step
    // that expects nothing of the kind stays stored, and the step plays its whole duration.
    bool endsOnContact() const
    {
        return endOnContact && (expectedChange == ExpectedChange::Trip || expectedChange == ExpectedChange::Reset);
    }

    // Plays the same signal as the other step: equal in everything but the results and the
    // assessment (save what of it decides where a step that ends on the contact ends).
    bool playsLike(const ManualStep& other) const;
    // The results of the last run count no more.
    void clearResults()
    {
        blockStatesCount = 0;
        playedDuration = 0.0;
    }

    // Equal in everything a project file holds: the valid harmonics and results only.
    bool operator==(const ManualStep& other) const;
    bool operator!=(const ManualStep& other) const { return !(*this == other); }
};

// The signal of a COMTRADE test: the configuration file and the recorded channel per output.
struct ComtradeSignal {
    QByteArray fileName;
    QByteArray channels[kOutputSignalCount];
    // The stretch of the recording that plays, in seconds from its first sample; without them
    // it plays from its start, to its end.
    std::optional<double> playFrom;
    std::optional<double> playTo;
    qint32 blockStatesCount = 0;
    BlockState blockStates[kMaxBlockStates] = {};
    // What the recording's contact is expected to do, from the recording's start, assessed as a
    // manual step's (ManualStep: the nominal time, the band around it).
    ExpectedChange expectedChange = ExpectedChange::Unassessed;
    double expectedTime = 0.0;
    double toleranceMinus = 0.0;
    double tolerancePlus = 0.0;
    double tolerancePercent = 0.0;

    QByteArray& channel(OutputSignal signal) { return channels[signalIndex(signal)]; }
    const QByteArray& channel(OutputSignal signal) const { return channels[signalIndex(signal)]; }

    bool addBlockState(const BlockState& state);
    // Plays the same recording on the same outputs as the other signal; results and the
    // assessment aside.
    bool playsLike(const ComtradeSignal& other) const;

    bool operator==(const ComtradeSignal& other) const;
    bool operator!=(const ComtradeSignal& other) const { return !(*this == other); }
};

enum class TestType : qint32 { None = 0, Manual = 1, Comtrade = 2, Search = 3, TimeCharacteristic = 4 };

// A test holds both kinds of signal; its type says which one is in force, and only the
// operations below move it between types.
class Test {
public:
    Test() : Test(QByteArray()) {}
    explicit Test(const QByteArray& name);

    QByteArray name;
    // The last run was stopped or failed in the step of this index (for a COMTRADE test, 0):
    // that step's records end where the run did, and later steps have none. The step is -1
    // once that step is gone.
    bool interrupted = false;
    qint32 interruptedStep = -1;

    TestType type() const { return mType; }

    quint16 stepCount() const;
    ManualStep* step(quint16 index);
    const ManualStep* step(quint16 index) const;
    bool addStep();
    bool addStep(const ManualStep& step);

    // The edits below keep the records of the steps they rearrange as follows. A step's records
    // are the contact's answers to the change from the step before it into this one (a smooth
    // step even ramps from that step's values), so they stay with a step only while it follows
    // the same step as when they were recorded; a step the edit brings in starts without any.
    // This is the part of the result basis (model/resultbasis) that needs no settings: the
    // bases move with their steps, and keepResultsThatHold judges the rest.
    // The mark of an interrupted run follows its step, and steps after it keep no records, as
    // the run never reached them.
    //
    // Puts the step before the one at `index` (at the end when `index` is the step count).
    bool insertStep(quint16 index, const ManualStep& step);
    // Appends a copy of the step at `index`: the same signal and assessment, no records.
    bool copyStep(quint16 index);
    void removeStep(quint16 index);
    // Puts the steps in a new order: the step at position p is the one that was at order[p].
    // Fails unless `order` names every step once.
    bool reorderSteps(const std::vector<int>& order);
    void clearManual();

    bool makeComtrade();
    bool setComtrade(const ComtradeSignal& signal);
    ComtradeSignal* comtrade();
    const ComtradeSignal* comtrade() const;
    void clearComtrade();

    // A pickup search takes the place of a test with nothing in it, or of another search; its
    // results go with the values it is given.
    bool setSearch(const PickupSearch& search);
    PickupSearch* search();
    const PickupSearch* search() const;
    // The test is no search any more, nor has anything to play.
    void clearSearch();

    // A time characteristic test likewise takes the place of an empty test or of another one.
    bool setTimeCharacteristic(const TimeCharacteristic& test);
    TimeCharacteristic* timeCharacteristic();
    const TimeCharacteristic* timeCharacteristic() const;

    // Something to play: a manual step with a duration, a frequency and some value other than 0,
    // or a COMTRADE file named. Harmonics and `used` are not looked at.
    bool hasSignal() const;
    // Results for the whole test: every step has a record, or the recording has one.
    bool hasResults() const;
    // Some record exists that a run of the test would overwrite.
    bool hasAnyResult() const;
    // The records of the signal in force count no more; they stay in memory. The test is no
    // longer marked interrupted.
    void resetResults();
    // The run ended early in that step (see interrupted).
    void markInterrupted(qint32 stepIndex);
    // The step's records describe the whole step: it has some, and the last run did not end in
    // it or before it.
    bool stepFinished(quint16 index) const;

    // Results hold only on the basis they were made on (model/resultbasis). The results of the
    // step at `index` (for a COMTRADE test, 0: the recording's), its records or the mark of a
    // run that ended in it, were made on what the test and the settings are now.
    void stampResults(int index, const ProjectSettings& settings, const ResultContext& context);
    // Every result of the test, and its mark, that has no basis yet was made on what the test
    // is now, in this context: a project just read.
    void stampAllResults(const ProjectSettings& settings, const ResultContext& context);
    // The basis the results at `index` were stamped with; none when they never were.
    const ResultBasis* resultBasis(int index) const;
    // A basis of the signal in force whose context is known (ResultContext::known): what a
    // project file says of how the test's results were read. All results of a test come from
    // one run, so any of them says it.
    const ResultBasis* knownBasis() const;
    // Drops the results whose basis is no longer what the test and the settings make, and the
    // mark of a run that ended in their step; results never stamped are left alone. True when
    // something that shows went.
    bool keepResultsThatHold(const ProjectSettings& settings, const ResultContext& context);
    // `ran` is this test as a run left it, in another state of the project: this test takes the
    // run's results where its steps have the same basis under these settings, and has none
    // elsewhere, as a run leaves no results of the runs before it.
    void takeResultsOf(const Test& ran, const ProjectSettings& settings, const ResultContext& context);

    // The same test in every state of the project: a copy keeps it, a copied test does not.
    quint64 identity() const { return mIdentity; }
    void becomeNewTest();

    // Equal in name, type, the signal in force and the interruption of its last run; what a test
    // keeps of its other kind is not compared (a project file does not hold it either).
    bool operator==(const Test& other) const;
    bool operator!=(const Test& other) const { return !(*this == other); }

private:
    void reserveSteps();
    void forgetInterruption();
    // After an edit that left at each position p the step that was at origins[p] before (or a
    // new one, kNewStep), drops the records and moves the mark as the edits above say.
    void keepRecordsWhereStepsFollowAsBefore(const std::vector<int>& origins);

    TestType mType = TestType::None;
    std::vector<ManualStep> mSignalManual;
    ComtradeSignal mSignalComtrade;
    // The bases of the steps' results, one per step, and of the recording's; shared by the
    // copies the edit history keeps.
    std::vector<std::shared_ptr<const ResultBasis>> mStepBases;
    std::shared_ptr<const ResultBasis> mRecordingBasis;
    PickupSearch mSearch;
    TimeCharacteristic mTime;
    // The basis of a search's or a time characteristic's results, which come from one run as a whole.
    std::shared_ptr<const ResultBasis> mWholeBasis;
    bool wholeRun() const { return mType == TestType::Search || mType == TestType::TimeCharacteristic; }
    bool wholeResultsAny() const;
    void clearWholeResults();
    ResultBasis wholeBasisNow(const ProjectSettings& settings, const ResultContext& context) const;
    quint64 mIdentity = 0;
};

class Project {
public:
    explicit Project(const QByteArray& name = QByteArray());

    QByteArray name;
    ProjectSettings settings;
    std::vector<Test> tests;
    qint32 activeTestIndex = -1;
    QString uuid;
    // The relay under test; none in a project that never described it.
    std::optional<TestObject> testObject;

    // The test at activeTestIndex, or none when the index names no test.
    Test* activeTest();
    const Test* activeTest() const;

    // Test::keepResultsThatHold for every test under the project's settings.
    bool keepResultsThatHold(const ResultContext& context);
    // Test::stampAllResults for every test under the project's settings.
    void stampAllResults(const ResultContext& context);

    // The smallest n from 1 to 1000 that no test's name takes as the number after its last
    // `prefix`; 1000 when they are all taken.
    int nextTestNumber(const QString& prefix) const;

    bool operator==(const Project& other) const;
    bool operator!=(const Project& other) const { return !(*this == other); }
};
