/*
 * Gives the signals of a project by-index access to their fields, keeps each test to one kind of
 * content at a time, and decides which played results survive an edit. Per-signal getters and
 * setters go through tables of member pointers, so loops over the signals can compare whole
 * records. A manual test keeps its steps and the bases of their results in two lists that must
 * stay equally long and in the same order. Results are stamped with a basis describing what they
 * were played from. Later the stored basis is compared with a freshly computed one, and results
 * whose basis differs are dropped.
 */
#include "model/project.h"

#include "model/resultbasis.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <type_traits>

namespace {

// Steps are added one by one, so room for this many is set aside up front and the list need not be
// moved while it grows to that size.
constexpr size_t kReservedSteps = 100;

// Hands out 1, 2, 3 … for the life of the process, so 0 is not given to a test.
quint64 nextTestIdentity()
{
    // Atomic, so tests created on different threads at once still get different numbers.
    static std::atomic<quint64> last{0};
    return ++last;
}

// In the origins of rearranged steps: a step that was not among them before the edit.
constexpr int kNewStep = -2;

// Two owners match when their counts and the records within those counts match; what is left in
// the array beyond the count is ignored.
template <typename T>
bool sameStates(const T& a, const T& b)
{
    if (a.blockStatesCount != b.blockStatesCount)
        return false;
    // The count is a plain field and could hold a value outside the array, so it is clamped before
    // it bounds the comparison: a count of -1 compares nothing.
    return std::equal(a.blockStates, a.blockStates + std::clamp(a.blockStatesCount, 0, kMaxBlockStates),
                      b.blockStates);
}

// A negative count is taken as no records.
bool hasRecords(const ManualStep& step)
{
    return step.blockStatesCount > 0;
}

// Whole amperes and volts: the fraction is dropped, and values a 32-bit field cannot hold (or
// that are not numbers) saturate instead of being undefined.
qint32 wholeValue(double value)
{
    // Every comparison with NaN is false, so without this test it would pass both limits below and
    // reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The limits are compared as doubles before the cast, since converting a value outside the
    // 32-bit range is undefined; 3e9 becomes 2147483647.
    if (value >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    // The cast truncates toward zero: 10.9 gives 10 and -10.9 gives -10.
    return static_cast<qint32>(value);
}

// Adds a record at the end while there is room. A full array or a negative count gives false and
// leaves the owner as it was.
template <typename T>
bool appendState(T& owner, const BlockState& state)
{
    if (owner.blockStatesCount < 0 || owner.blockStatesCount >= kMaxBlockStates)
        return false;
    owner.blockStates[owner.blockStatesCount++] = state;
    return true;
}

} // namespace

// --- per-signal fields ---
//
// Tables of the fields that hold one value per signal, in OutputSignal order, so that every
// per-signal access is one lookup. The zero-sequence current's RMS is the one float among the
// whole-number RMS fields; its row holds no pointer.

namespace {

// The compiler checks the type of the rows but not their order: two swapped rows would still build
// and would exchange the coefficients of two signals.
constexpr float ProjectSettings::*kCoefficients[kOutputSignalCount] = {
    &ProjectSettings::multPhaseCurrentA, &ProjectSettings::multPhaseCurrentB,
    &ProjectSettings::multPhaseCurrentC, &ProjectSettings::multNullCurrent,
    &ProjectSettings::multPhaseVoltageA, &ProjectSettings::multPhaseVoltageB,
    &ProjectSettings::multPhaseVoltageC, &ProjectSettings::multPhaseVoltageR,
    &ProjectSettings::multPhaseVoltageS, &ProjectSettings::multPhaseVoltageT,
};

constexpr bool ProjectSettings::*kOutDivs[kOutputSignalCount] = {
    &ProjectSettings::currentAOutDiv, &ProjectSettings::currentBOutDiv, &ProjectSettings::currentCOutDiv,
    &ProjectSettings::currentNullOutDiv, &ProjectSettings::voltageAOutDiv, &ProjectSettings::voltageBOutDiv,
    &ProjectSettings::voltageCOutDiv, &ProjectSettings::voltageROutDiv, &ProjectSettings::voltageSOutDiv,
    &ProjectSettings::voltageTOutDiv,
};

// One implementation for the records that name their RMS fields alike, a step and a harmonic, so
// both treat rounding and the zero-sequence current the same way.
template <typename Record>
struct RmsFields {
    static constexpr qint32 Record::*kWhole[kOutputSignalCount] = {
        &Record::currentARms, &Record::currentBRms, &Record::currentCRms, nullptr,
        &Record::voltageARms, &Record::voltageBRms, &Record::voltageCRms,
        &Record::voltageRRms, &Record::voltageSRms, &Record::voltageTRms,
    };

    static double get(const Record& record, OutputSignal signal)
    {
        // This signal must be handled before the table is used, because its row is a null member
        // pointer and going through it is undefined.
        if (signal == OutputSignal::CurrentNull)
            return record.currentNullRms;
        return record.*kWhole[signalIndex(signal)];
    }

    static void set(Record& record, OutputSignal signal, double value)
    {
        // The zero-sequence current keeps its fraction, while the others go through wholeValue:
        // setting 5.7 stores about 5.7 here and 5 for a phase current.
        if (signal == OutputSignal::CurrentNull)
            record.currentNullRms = static_cast<float>(value);
        else
            record.*kWhole[signalIndex(signal)] = wholeValue(value);
    }
};

constexpr qint16 ManualStep::*kPhases[kOutputSignalCount] = {
    &ManualStep::currentAPhase, &ManualStep::currentBPhase, &ManualStep::currentCPhase,
    &ManualStep::currentNullPhase, &ManualStep::voltageAPhase, &ManualStep::voltageBPhase,
    &ManualStep::voltageCPhase, &ManualStep::voltageRPhase, &ManualStep::voltageSPhase,
    &ManualStep::voltageTPhase,
};

} // namespace

// --- ProjectSettings ---

float ProjectSettings::coefficient(OutputSignal signal) const
{
    return this->*kCoefficients[signalIndex(signal)];
}

void ProjectSettings::setCoefficient(OutputSignal signal, float value)
{
    this->*kCoefficients[signalIndex(signal)] = value;
}

bool ProjectSettings::outDiv(OutputSignal signal) const
{
    return this->*kOutDivs[signalIndex(signal)];
}

void ProjectSettings::setOutDiv(OutputSignal signal, bool value)
{
    this->*kOutDivs[signalIndex(signal)] = value;
}

// The sensor is chosen per group and not per signal, so signals of the same group share one type.
qint32 ProjectSettings::sensorType(OutputSignal signal) const
{
    switch (outputSignalInfo(signal).sensorGroup) {
    case SensorGroup::PhaseCurrent: return sensorTypePhaseCurrent;
    case SensorGroup::PhaseVoltage: return sensorTypePhaseVoltage;
    case SensorGroup::NullCurrent: return sensorTypeNullCurrent;
    }
    // Reached only if the group holds a value outside its enumeration; a new group needs its own
    // case above.
    return 0;
}

bool ProjectSettings::differentiates(OutputSignal signal) const
{
    // Code 1 means a differentiating sensor in both groups.
    return sensorType(signal) == RogowskiDifferentiating;
}

// Only the zero-sequence current can be inverted; the phase currents and the voltages give false
// whatever their sensor type.
bool ProjectSettings::inverts(OutputSignal signal) const
{
    return signal == OutputSignal::CurrentNull && sensorTypeNullCurrent == CtPhaseInverted;
}

// Accepts the rates that the played rate divides into evenly, so that a record can keep every n-th
// sample. 16000 passes, as 48000 / 16000 = 3, while 44100 leaves a remainder and does not.
bool ProjectSettings::isRunRecordRate(qint32 rate)
{
    constexpr qint32 kPlayedRate = 48000;
    constexpr qint32 kLowestRate = 1000;
    // The range is tested first, which also keeps a rate of 0 away from the remainder, where it
    // would divide by zero.
    return rate >= kLowestRate && rate <= kPlayedRate && kPlayedRate % rate == 0;
}

// Coefficients are compared exactly, without a tolerance, so the smallest change makes the
// settings differ.
bool ProjectSettings::operator==(const ProjectSettings& o) const
{
    for (OutputSignal s : kAllOutputSignals) {
        if (coefficient(s) != o.coefficient(s) || outDiv(s) != o.outDiv(s))
            return false;
    }
    return sensorTypePhaseCurrent == o.sensorTypePhaseCurrent
        && sensorTypePhaseVoltage == o.sensorTypePhaseVoltage
        && sensorTypeNullCurrent == o.sensorTypeNullCurrent
        && currGroupCheckIndex == o.currGroupCheckIndex
        && voltGroupCheckIndex == o.voltGroupCheckIndex
        && saveRunRecord == o.saveRunRecord
        && runRecordRate == o.runRecordRate;
}

// --- Harmonic ---

double Harmonic::rms(OutputSignal signal) const
{
    return RmsFields<Harmonic>::get(*this, signal);
}

void Harmonic::setRms(OutputSignal signal, double value)
{
    RmsFields<Harmonic>::set(*this, signal, value);
}

// Compares the values of all signals through the same getter that handles the one float field,
// then the harmonic's own `h`.
bool Harmonic::operator==(const Harmonic& o) const
{
    for (OutputSignal s : kAllOutputSignals) {
        if (rms(s) != o.rms(s))
            return false;
    }
    return h == o.h;
}

// --- ManualStep ---

static_assert(std::is_trivially_copyable_v<ManualStep>, "a step never moves its data on its own");

double ManualStep::rms(OutputSignal signal) const
{
    return RmsFields<ManualStep>::get(*this, signal);
}

void ManualStep::setRms(OutputSignal signal, double value)
{
    RmsFields<ManualStep>::set(*this, signal, value);
}

qint16 ManualStep::phase(OutputSignal signal) const
{
    return this->*kPhases[signalIndex(signal)];
}

void ManualStep::setPhase(OutputSignal signal, qint16 degrees)
{
    this->*kPhases[signalIndex(signal)] = degrees;
}

// Appends while there is room and otherwise returns false with the step unchanged; a negative
// count is refused too, as it would index before the array.
bool ManualStep::addHarmonic(const Harmonic& harmonic)
{
    if (harmonicsCount < 0 || harmonicsCount >= kMaxHarmonics)
        return false;
    harmonics[harmonicsCount++] = harmonic;
    return true;
}

bool ManualStep::addBlockState(const BlockState& state)
{
    return appendState(*this, state);
}

// Tells whether two steps put out the same thing. The assessment and the records are left out, so
// changing a tolerance does not make a step play differently. The expected change and the trigger
// delay count only when the contact ends the step, since then they decide how long it lasts.
bool ManualStep::playsLike(const ManualStep& o) const
{
    for (OutputSignal s : kAllOutputSignals) {
        if (rms(s) != o.rms(s) || phase(s) != o.phase(s))
            return false;
    }
    if (used != o.used || timeout != o.timeout || frequency != o.frequency
        || isInterpolated != o.isInterpolated || harmonicsCount != o.harmonicsCount
        || endsOnContact() != o.endsOnContact())
        return false;
    // A step that ends on the contact ends on its expected change, after its delay.
    if (endsOnContact() && (expectedChange != o.expectedChange || triggerDelay != o.triggerDelay))
        return false;
    // The counts are known to be equal here, so one clamped count serves both arrays, and
    // leftovers past it do not make equal steps differ.
    const int valid = std::clamp(harmonicsCount, 0, kMaxHarmonics);
    return std::equal(harmonics, harmonics + valid, o.harmonics);
}

// Full equality: the assessment, the played duration and the records on top of what playsLike
// compares. The expected change and the delay are compared here even when the step does not end on
// the contact.
bool ManualStep::operator==(const ManualStep& o) const
{
    if (expectedChange != o.expectedChange || expectedTime != o.expectedTime || toleranceMinus != o.toleranceMinus
        || tolerancePlus != o.tolerancePlus || tolerancePercent != o.tolerancePercent
        || playedDuration != o.playedDuration || endOnContact != o.endOnContact || triggerDelay != o.triggerDelay
        || fault != o.fault)
        return false;
    return playsLike(o) && sameStates(*this, o);
}

// --- ComtradeSignal ---

bool ComtradeSignal::addBlockState(const BlockState& state)
{
    return appendState(*this, state);
}

// The recording is identified by its file name, channel assignment and played range; the contents
// of the file are not read for this.
bool ComtradeSignal::playsLike(const ComtradeSignal& o) const
{
    return fileName == o.fileName && std::equal(channels, channels + kOutputSignalCount, o.channels)
        && playFrom == o.playFrom && playTo == o.playTo;
}

bool ComtradeSignal::operator==(const ComtradeSignal& o) const
{
    return playsLike(o) && sameStates(*this, o) && expectedChange == o.expectedChange && expectedTime == o.expectedTime
        && toleranceMinus == o.toleranceMinus && tolerancePlus == o.tolerancePlus && tolerancePercent == o.tolerancePercent;
}

// --- Test ---

Test::Test(const QByteArray& testName) : name(testName), mIdentity(nextTestIdentity())
{
    reserveSteps();
}

// Only the identity changes; the name, the content and the results stay as they are.
void Test::becomeNewTest()
{
    mIdentity = nextTestIdentity();
}

void Test::reserveSteps()
{
    mSignalManual.reserve(kReservedSteps);
}

// Tests of other kinds report 0, so a loop over the steps needs no check of the type first.
quint16 Test::stepCount() const
{
    return mType == TestType::Manual ? static_cast<quint16>(mSignalManual.size()) : 0;
}

// The pointer stands for a place in the list and not for a particular step: after an insertion, a
// removal or a reordering the same index may hold another step, so fetch it again after an edit.
ManualStep* Test::step(quint16 index)
{
    if (mType != TestType::Manual || index >= mSignalManual.size())
        return nullptr;
    return &mSignalManual[index];
}

const ManualStep* Test::step(quint16 index) const
{
    // Casting const away is sound because the other overload changes nothing, and the result is
    // handed back as const.
    return const_cast<Test*>(this)->step(index);
}

bool Test::addStep()
{
    return addStep(ManualStep());
}

// The other ways of adding a step end here. The first step turns an empty test into a manual one;
// a test that already holds a recording or plays as a whole refuses steps.
bool Test::addStep(const ManualStep& step)
{
    if (mType == TestType::Comtrade || wholeRun())
        return false;
    if (mType == TestType::None) {
        mType = TestType::Manual;
        // A copied list need not have kept its reserved room, so it is asked for again before the
        // first step goes in.
        reserveSteps();
    }
    mSignalManual.push_back(step);
    // A new step starts without a basis, but its place must exist, because both lists are read
    // with the same index.
    mStepBases.emplace_back();
    return true;
}

// Appends the step and then rotates it into place. Inserting X at 1 into A B C gives A B C X, then
// A X B C, with origins 0, -2, 1, 2. A keeps its records, X has none of its own, B loses its
// records because it now follows X, and C keeps its own since it still follows B. An index equal
// to the count appends.
bool Test::insertStep(quint16 index, const ManualStep& step)
{
    if (mType == TestType::Comtrade || wholeRun() || index > stepCount())
        return false;
    if (!addStep(step))
        return false;
    std::rotate(mSignalManual.begin() + index, mSignalManual.end() - 1, mSignalManual.end());
    // The bases turn by the same rotation, or each would describe its neighbour's results.
    std::rotate(mStepBases.begin() + index, mStepBases.end() - 1, mStepBases.end());
    std::vector<int> origins(mSignalManual.size());
    std::iota(origins.begin(), origins.begin() + index, 0);
    origins[index] = kNewStep;
    // Steps behind the new one stood one place earlier, so their numbering resumes at `index`.
    std::iota(origins.begin() + index + 1, origins.end(), static_cast<int>(index));
    keepRecordsWhereStepsFollowAsBefore(origins);
    return true;
}

// The copy goes to the end of the list, so the steps before it keep both their places and their
// records.
bool Test::copyStep(quint16 index)
{
    if (index >= stepCount())
        return false;
    // Copied out first, so that the step handed to addStep does not lie in the list that is about
    // to grow.
    const ManualStep original = mSignalManual[index];
    if (!addStep(original))
        return false;
    std::vector<int> origins(mSignalManual.size());
    std::iota(origins.begin(), origins.end() - 1, 0);
    // The copy brings the records of its original along; marking it as new has them cleared, as
    // the copy itself was not played.
    origins.back() = kNewStep;
    keepRecordsWhereStepsFollowAsBefore(origins);
    return true;
}

// `order` names for each new place the old index: {2, 0, 1} puts the third step first. Anything
// but a complete permutation is refused before a step is moved.
bool Test::reorderSteps(const std::vector<int>& order)
{
    const int count = stepCount();
    if (static_cast<int>(order.size()) != count)
        return false;
    // With the length equal to the count, no index out of range and none repeated, each step is
    // named exactly once, so none can be lost or doubled.
    std::vector<bool> named(order.size(), false);
    for (int from : order) {
        if (from < 0 || from >= count || named[static_cast<size_t>(from)])
            return false;
        named[static_cast<size_t>(from)] = true;
    }
    // The moves read from copies, since writing in place would overwrite steps that are still to
    // be moved.
    const std::vector<ManualStep> before(mSignalManual.cbegin(), mSignalManual.cend());
    const std::vector<std::shared_ptr<const ResultBasis>> basesBefore = mStepBases;
    for (size_t to = 0; to < order.size(); ++to) {
        mSignalManual[to] = before[static_cast<size_t>(order[to])];
        mStepBases[to] = basesBefore[static_cast<size_t>(order[to])];
    }
    keepRecordsWhereStepsFollowAsBefore(order);
    return true;
}

// Removing B from A B C D leaves origins 0, 2, 3: C now follows A and loses its records, while D
// still follows C and keeps them. An index past the end removes nothing.
void Test::removeStep(quint16 index)
{
    if (mType != TestType::Manual)
        return;
    if (index < mSignalManual.size()) {
        mSignalManual.erase(mSignalManual.begin() + index);
        mStepBases.erase(mStepBases.begin() + index);
        std::vector<int> origins(mSignalManual.size());
        std::iota(origins.begin(), origins.begin() + index, 0);
        std::iota(origins.begin() + index, origins.end(), index + 1);
        keepRecordsWhereStepsFollowAsBefore(origins);
    }
    // A manual test does not stay without steps: it becomes empty again and can then take another
    // kind of content.
    if (mSignalManual.empty()) {
        mType = TestType::None;
        forgetInterruption();
    }
}

// Keeps a step's records only if the step before it is the same as before the edit, since the
// relay comes to a step in the state the previous one left. `origins` gives the old index of the
// step at each place, or kNewStep, and must be as long as the list already rearranged.
void Test::keepRecordsWhereStepsFollowAsBefore(const std::vector<int>& origins)
{
    // What the first step follows: the outputs at rest, as they were before the first step too.
    constexpr int kNothingBefore = -1;
    int marked = -1;
    for (size_t to = 0; to < mSignalManual.size(); ++to) {
        const int from = origins[to];
        const int followsNow = to == 0 ? kNothingBefore : origins[to - 1];
        // A new step's origin is -2, while `from - 1` is at least -1, so a step right behind a new
        // one never matches, and the two special values cannot be confused.
        if (from == kNewStep || from - 1 != followsNow)
            mSignalManual[to].clearResults();
        // The interruption mark follows its step to the new place.
        if (from != kNewStep && from == interruptedStep)
            marked = static_cast<int>(to);
    }
    if (interruptedStep < 0)
        return;
    // A removed step takes the mark with it: the run stays interrupted, in no step.
    interruptedStep = marked;
    if (marked < 0)
        return;
    // The run did not get past the marked step, so a step that now lies behind it cannot keep
    // results, even if it was played before the move.
    for (size_t to = static_cast<size_t>(marked) + 1; to < mSignalManual.size(); ++to)
        mSignalManual[to].clearResults();
}

void Test::clearManual()
{
    if (mType != TestType::Manual)
        return;
    mSignalManual.clear();
    mStepBases.clear();
    mType = TestType::None;
    forgetInterruption();
}

// The flag and the index are reset together; a leftover index would otherwise be read as a mark by
// the next rearrangement of the steps.
void Test::forgetInterruption()
{
    interrupted = false;
    interruptedStep = -1;
}

// Changes the type only: recording data already held stays, unlike in setComtrade, which replaces
// it and drops its basis.
bool Test::makeComtrade()
{
    if (mType == TestType::Manual || mType == TestType::Search)
        return false;
    mType = TestType::Comtrade;
    return true;
}

bool Test::setComtrade(const ComtradeSignal& signal)
{
    if (mType == TestType::Manual || mType == TestType::Search)
        return false;
    mType = TestType::Comtrade;
    mSignalComtrade = signal;
    mRecordingBasis.reset();
    return true;
}

// Null unless the test is of this kind, so callers can use the pointer itself as the type check.
ComtradeSignal* Test::comtrade()
{
    return mType == TestType::Comtrade ? &mSignalComtrade : nullptr;
}

const ComtradeSignal* Test::comtrade() const
{
    return mType == TestType::Comtrade ? &mSignalComtrade : nullptr;
}

void Test::clearComtrade()
{
    if (mType == TestType::Comtrade)
        mType = TestType::None;
}

// Results that come inside the given search are kept, but the old basis described another search
// and is dropped; a new one has to be stamped.
bool Test::setSearch(const PickupSearch& search)
{
    if (mType != TestType::None && mType != TestType::Search)
        return false;
    mType = TestType::Search;
    mSearch = search;
    mWholeBasis.reset();
    return true;
}

void Test::clearSearch()
{
    if (mType != TestType::Search)
        return;
    mType = TestType::None;
    mSearch = PickupSearch();
    mWholeBasis.reset();
    forgetInterruption();
}

bool Test::setTimeCharacteristic(const TimeCharacteristic& test)
{
    if (mType != TestType::None && mType != TestType::TimeCharacteristic)
        return false;
    mType = TestType::TimeCharacteristic;
    mTime = test;
    mWholeBasis.reset();
    return true;
}

TimeCharacteristic* Test::timeCharacteristic()
{
    return mType == TestType::TimeCharacteristic ? &mTime : nullptr;
}

const TimeCharacteristic* Test::timeCharacteristic() const
{
    return mType == TestType::TimeCharacteristic ? &mTime : nullptr;
}

// Meant for tests that play as a whole: whatever is not a search is answered from the time
// characteristic.
bool Test::wholeResultsAny() const
{
    return mType == TestType::Search ? mSearch.results.any() : mTime.anyResult();
}

// Clears both kinds of whole-run results without looking at the type, and leaves the interruption
// mark to the caller.
void Test::clearWholeResults()
{
    mSearch.results = SearchResults();
    mTime.results.clear();
    mWholeBasis.reset();
}

// Computes what results played now would rest on, for comparison with the stored basis. Nothing is
// stored here.
ResultBasis Test::wholeBasisNow(const ProjectSettings& settings, const ResultContext& context) const
{
    return mType == TestType::Search ? ResultBasis::ofSearch(mSearch, settings, context)
                                     : ResultBasis::ofTimeCharacteristic(mTime, settings, context);
}

PickupSearch* Test::search()
{
    return mType == TestType::Search ? &mSearch : nullptr;
}

const PickupSearch* Test::search() const
{
    return mType == TestType::Search ? &mSearch : nullptr;
}

// Tells whether there is anything to play. A manual test needs at least one step that has a time,
// a frequency and some signal with a nonzero RMS or phase, all in the same step.
bool Test::hasSignal() const
{
    switch (mType) {
    case TestType::Manual:
        return std::any_of(mSignalManual.cbegin(), mSignalManual.cend(), [](const ManualStep& step) {
            const bool hasValue = std::any_of(kAllOutputSignals.cbegin(), kAllOutputSignals.cend(),
                                              [&step](OutputSignal signal) {
                                                  return step.rms(signal) != 0.0 || step.phase(signal) != 0;
                                              });
            return step.timeout != 0.0f && hasValue && step.frequency != 0.0f;
        });
    case TestType::Comtrade:
        return !mSignalComtrade.fileName.isEmpty();
    case TestType::Search:
        return !mSearch.ramped.empty() && (mSearch.start != 0.0 || mSearch.end != 0.0);
    case TestType::TimeCharacteristic:
        return !mTime.faulted.empty() && !mTime.points.empty();
    case TestType::None:
        break;
    }
    return false;
}

// Asks for a complete result: records in every step, or for a search a trip or a ramp played to
// its end. hasAnyResult is the weaker question: with records in the first of three steps only,
// this gives false and that one true.
bool Test::hasResults() const
{
    if (mType == TestType::Manual)
        return std::all_of(mSignalManual.cbegin(), mSignalManual.cend(), hasRecords);
    if (mType == TestType::Search)
        return mSearch.results.pickup || mSearch.results.rampEnded;
    if (mType == TestType::TimeCharacteristic)
        return mTime.complete();
    return mType == TestType::Comtrade && mSignalComtrade.blockStatesCount != 0;
}

bool Test::hasAnyResult() const
{
    if (mType == TestType::Manual)
        return std::any_of(mSignalManual.cbegin(), mSignalManual.cend(), hasRecords);
    if (wholeRun())
        return wholeResultsAny();
    return mType == TestType::Comtrade && mSignalComtrade.blockStatesCount != 0;
}

// Drops the results with the bases they rest on and the interruption mark, and leaves what the
// test plays untouched.
void Test::resetResults()
{
    if (mType == TestType::Manual) {
        for (ManualStep& step : mSignalManual)
            step.clearResults();
        // The entries are emptied and not removed, to keep the list as long as the steps.
        std::fill(mStepBases.begin(), mStepBases.end(), nullptr);
    } else if (mType == TestType::Comtrade) {
        mSignalComtrade.blockStatesCount = 0;
        mRecordingBasis.reset();
    } else if (wholeRun()) {
        clearWholeResults();
    }
    forgetInterruption();
}

// A negative index records an interruption that belongs to no step.
void Test::markInterrupted(qint32 stepIndex)
{
    interrupted = true;
    interruptedStep = stepIndex;
}

// Records alone do not make a step finished. After an interruption in step 2, steps 0 and 1 count
// as finished and step 2 does not, even with records; with no step marked, none does.
bool Test::stepFinished(quint16 index) const
{
    const ManualStep* s = step(index);
    if (!s || !hasRecords(*s))
        return false;
    return !interrupted || (interruptedStep >= 0 && index < interruptedStep);
}

// Stores what the present results rest on, so it has to be called while the test and the settings
// are still those that were played. Tests that are not manual have the single index 0; other
// indexes are ignored.
void Test::stampResults(int index, const ProjectSettings& settings, const ResultContext& context)
{
    if (wholeRun() && index == 0) {
        mWholeBasis = std::make_shared<const ResultBasis>(wholeBasisNow(settings, context));
        return;
    }
    if (mType == TestType::Comtrade && index == 0) {
        mRecordingBasis = std::make_shared<const ResultBasis>(ResultBasis::ofRecording(mSignalComtrade, settings, context));
    } else if (mType == TestType::Manual && index >= 0 && index < int(mSignalManual.size())) {
        // Bases are worked out for the whole list of steps at once, and the one asked for is moved
        // out of that temporary list.
        mStepBases[size_t(index)] =
            std::make_shared<const ResultBasis>(std::move(ResultBasis::ofSteps(*this, settings, context)[size_t(index)]));
    }
}

// Fills in missing bases only. One already stored tells what was really played, and replacing it
// with the present state would make outdated results look valid.
void Test::stampAllResults(const ProjectSettings& settings, const ResultContext& context)
{
    if (mType == TestType::Comtrade) {
        if (!mRecordingBasis && (mSignalComtrade.blockStatesCount != 0 || interrupted))
            stampResults(0, settings, context);
        return;
    }
    if (wholeRun()) {
        if (!mWholeBasis && (wholeResultsAny() || interrupted))
            stampResults(0, settings, context);
        return;
    }
    std::vector<ResultBasis> bases;
    for (int i = 0; i < int(mSignalManual.size()); ++i) {
        // An interrupted step is stamped even without records, so that its mark can later be
        // checked against changes as well.
        if (mStepBases[size_t(i)] || !(hasRecords(mSignalManual[size_t(i)]) || (interrupted && interruptedStep == i)))
            continue;
        // Computed at the first step that needs it and reused for the rest. Each element is moved
        // out at most once, as the loop visits every index once.
        if (bases.empty())
            bases = ResultBasis::ofSteps(*this, settings, context);
        mStepBases[size_t(i)] = std::make_shared<const ResultBasis>(std::move(bases[size_t(i)]));
    }
}

// Returns the first basis that is known. The type is checked along with each pointer because a
// basis of a former kind may still be held. The test keeps ownership of what is returned.
const ResultBasis* Test::knownBasis() const
{
    if (mRecordingBasis && mType == TestType::Comtrade && mRecordingBasis->known())
        return mRecordingBasis.get();
    if (mWholeBasis && wholeRun() && mWholeBasis->known())
        return mWholeBasis.get();
    for (const auto& basis : mStepBases) {
        if (basis && mType == TestType::Manual && basis->known())
            return basis.get();
    }
    return nullptr;
}

// Null means that nothing was stamped at this index or that the index does not exist for this kind
// of test.
const ResultBasis* Test::resultBasis(int index) const
{
    if (mType == TestType::Comtrade)
        return index == 0 ? mRecordingBasis.get() : nullptr;
    if (wholeRun())
        return index == 0 ? mWholeBasis.get() : nullptr;
    if (mType == TestType::Manual && index >= 0 && index < int(mStepBases.size()))
        return mStepBases[size_t(index)].get();
    return nullptr;
}

// Compares each stored basis with the present one and drops results that no longer match; results
// without a basis are left alone. Returns whether something visible went, records or an
// interruption mark, and not merely a basis.
bool Test::keepResultsThatHold(const ProjectSettings& settings, const ResultContext& context)
{
    bool shownChanged = false;
    const auto dropMark = [&](int index) {
        if (interrupted && interruptedStep == index) {
            forgetInterruption();
            shownChanged = true;
        }
    };
    if (mType == TestType::Comtrade) {
        if (mRecordingBasis && *mRecordingBasis != ResultBasis::ofRecording(mSignalComtrade, settings, context)) {
            // Must be read before the count is cleared on the next line, and before dropMark,
            // whose true this assignment would overwrite.
            shownChanged = mSignalComtrade.blockStatesCount != 0;
            mSignalComtrade.blockStatesCount = 0;
            mRecordingBasis.reset();
            dropMark(0);
        }
        return shownChanged;
    }
    if (wholeRun()) {
        if (mWholeBasis && *mWholeBasis != wholeBasisNow(settings, context)) {
            shownChanged = wholeResultsAny();
            clearWholeResults();
            dropMark(0);
        }
        return shownChanged;
    }
    // Without a stored basis there is nothing to compare, so the cost of computing the bases of
    // all steps is avoided.
    if (mType != TestType::Manual
        || std::none_of(mStepBases.cbegin(), mStepBases.cend(), [](const auto& basis) { return bool(basis); }))
        return false;
    const std::vector<ResultBasis> now = ResultBasis::ofSteps(*this, settings, context);
    for (int i = 0; i < int(mSignalManual.size()); ++i) {
        std::shared_ptr<const ResultBasis>& basis = mStepBases[size_t(i)];
        if (!basis || *basis == now[size_t(i)])
            continue;
        ManualStep& step = mSignalManual[size_t(i)];
        // A step without records may still show how long it played, so losing that duration counts
        // as a visible change too.
        shownChanged = shownChanged || hasRecords(step) || step.playedDuration != 0.0;
        step.clearResults();
        basis.reset();
        dropMark(i);
    }
    return shownChanged;
}

// Brings the results of a played test into this one, which may have been edited meanwhile. Results
// are taken only where the basis stored in `ran` equals the one this test would have now;
// elsewhere this test ends up with none, its own earlier results included.
void Test::takeResultsOf(const Test& ran, const ProjectSettings& settings, const ResultContext& context)
{
    forgetInterruption();
    // The mark comes over only together with the results of its index; if those are not taken,
    // this test does not count as interrupted.
    const auto takeMark = [&](int index) {
        if (ran.interrupted && ran.interruptedStep == index)
            markInterrupted(index);
    };
    if (mType == TestType::Comtrade) {
        const ResultBasis* theirs = ran.resultBasis(0);
        if (theirs && *theirs == ResultBasis::ofRecording(mSignalComtrade, settings, context)) {
            const ComtradeSignal& played = *ran.comtrade();
            mSignalComtrade.blockStatesCount = played.blockStatesCount;
            // The whole array is copied, so no bound has to be derived from the count that came
            // with it.
            std::copy_n(played.blockStates, kMaxBlockStates, mSignalComtrade.blockStates);
            // Both tests then share one basis object, which works because it is const: a change
            // replaces the pointer and not the object.
            mRecordingBasis = ran.mRecordingBasis;
            takeMark(0);
        } else {
            mSignalComtrade.blockStatesCount = 0;
            mRecordingBasis.reset();
        }
        return;
    }
    if (mType == TestType::Search) {
        const ResultBasis* theirs = ran.resultBasis(0);
        if (theirs && ran.search() && *theirs == ResultBasis::ofSearch(mSearch, settings, context)) {
            mSearch.results = ran.search()->results;
            mWholeBasis = ran.mWholeBasis;
            takeMark(0);
        } else {
            mSearch.results = SearchResults();
            mWholeBasis.reset();
        }
        return;
    }
    if (mType == TestType::TimeCharacteristic) {
        const ResultBasis* theirs = ran.resultBasis(0);
        if (theirs && ran.timeCharacteristic() && *theirs == wholeBasisNow(settings, context)) {
            mTime.results = ran.timeCharacteristic()->results;
            mWholeBasis = ran.mWholeBasis;
            takeMark(0);
        } else {
            clearWholeResults();
        }
        return;
    }
    // Steps are matched by index and judged one by one, so an edit to some of them does not cost
    // the others their results.
    const std::vector<ResultBasis> here = ResultBasis::ofSteps(*this, settings, context);
    for (int i = 0; i < int(mSignalManual.size()); ++i) {
        ManualStep& step = mSignalManual[size_t(i)];
        const ResultBasis* theirs = ran.resultBasis(i);
        if (theirs && *theirs == here[size_t(i)]) {
            const ManualStep& played = *ran.step(quint16(i));
            step.blockStatesCount = played.blockStatesCount;
            std::copy_n(played.blockStates, kMaxBlockStates, step.blockStates);
            step.playedDuration = played.playedDuration;
            mStepBases[size_t(i)] = ran.mStepBases[size_t(i)];
            takeMark(i);
        } else {
            step.clearResults();
            mStepBases[size_t(i)].reset();
        }
    }
}

// Only the content of the current kind is compared, so remains of a former kind do not matter. The
// identity and the bases are left out: a test and its renumbered copy are equal.
bool Test::operator==(const Test& o) const
{
    if (name != o.name || mType != o.mType || interrupted != o.interrupted || interruptedStep != o.interruptedStep)
        return false;
    switch (mType) {
    case TestType::Manual: return mSignalManual == o.mSignalManual;
    case TestType::Comtrade: return mSignalComtrade == o.mSignalComtrade;
    case TestType::Search: return mSearch == o.mSearch;
    case TestType::TimeCharacteristic: return mTime == o.mTime;
    case TestType::None: return true;
    }
    return true;
}

// --- Project ---

Project::Project(const QByteArray& projectName)
    : name(projectName), uuid(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

// An index outside the list, such as -1 or any index in an empty project, gives null. The pointer
// leads into the list of tests and may not outlive a change of it.
Test* Project::activeTest()
{
    if (activeTestIndex < 0 || activeTestIndex >= static_cast<qint32>(tests.size()))
        return nullptr;
    return &tests[static_cast<size_t>(activeTestIndex)];
}

const Test* Project::activeTest() const
{
    return const_cast<Project*>(this)->activeTest();
}

bool Project::keepResultsThatHold(const ResultContext& context)
{
    bool shownChanged = false;
    // The call stands before the `||` on purpose: the other way round, the first change found
    // would stop the remaining tests from being checked.
    for (Test& test : tests)
        shownChanged = test.keepResultsThatHold(settings, context) || shownChanged;
    return shownChanged;
}

void Project::stampAllResults(const ResultContext& context)
{
    for (Test& test : tests)
        test.stampAllResults(settings, context);
}

// Finds the lowest free number from 1 on, so gaps are filled: with "Test 1" and "Test 3" and the
// prefix "Test ", it returns 2.
int Project::nextTestNumber(const QString& prefix) const
{
    constexpr int kMaxNumber = 1000;
    std::set<int> taken;
    for (const Test& test : tests) {
        // The piece after the last prefix is read as the number. A name equal to the prefix leaves
        // no piece, and a name without the prefix is read whole, so "7" takes the number 7.
        const QStringList parts = QString::fromUtf8(test.name).split(prefix, Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        bool ok = false;
        const int number = parts.last().toInt(&ok, 10);
        if (ok)
            taken.insert(number);
    }
    for (int n = 1; n <= kMaxNumber; ++n) {
        if (taken.count(n) == 0)
            return n;
    }
    // With all numbers up to the limit taken, the limit itself is returned, so the result is then
    // not unique.
    return kMaxNumber;
}

// The uuid is part of the comparison, so two projects created separately differ even with the same
// content.
bool Project::operator==(const Project& o) const
{
    return name == o.name && settings == o.settings && tests == o.tests
        && activeTestIndex == o.activeTestIndex && uuid == o.uuid && testObject == o.testObject;
}
