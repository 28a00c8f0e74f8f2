#include "engine/steprecords.h"

#include <algorithm>

namespace {

template <typename Owner>
void store(Owner& owner, const QVector<BlockState>& states)
{
    // Surplus states are dropped from the end, so the earliest survive. Entries beyond the new
    // count keep their old contents.
    owner.blockStatesCount = qint32(std::min<int>(states.size(), kMaxBlockStates));
    std::copy_n(states.begin(), owner.blockStatesCount, owner.blockStates);
}

// The first record is the level at the entry's start; a later one is a change.
bool changedTo(const QVector<BlockState>& states, bool state)
{
    return std::any_of(states.begin() + std::min(1, states.size()), states.end(),
                       [state](const BlockState& record) { return record.state == state; });
}

// What an entry of a search's run found: its code says which level it played and on which way.
bool storeSearchRecords(PickupSearch& search, const StepRecords& records)
{
    const int level = SearchEntry::level(records.stepIndex);
    if (records.stepIndex < 0 || level >= search.levelCount())
        return false;
    const double value = search.level(level);
    SearchResults& results = search.results;
    switch (SearchEntry::role(records.stepIndex)) {
    case SearchEntry::Role::Ramp:
        if (changedTo(records.states, true)) {
            results.pickup = value;
            results.pickupRecords = records.states;
        } else if (!records.stopped) {
            results.lastRampLevel = value;
            results.rampEnded = level == search.levelCount() - 1;
        }
        return true;
    case SearchEntry::Role::Back:
        if (changedTo(records.states, false)) {
            results.dropOff = value;
            results.dropOffRecords = records.states;
        } else if (!records.stopped) {
            results.lastBackLevel = value;
            results.backEnded = level == 0;
        }
        return true;
    case SearchEntry::Role::Prefault:
        return true;
    }
    return false;
}

// What an entry of a time characteristic's run found: the fault's records are its point's result.
bool storeTimeRecords(TimeCharacteristic& test, const StepRecords& records)
{
    const int point = TimePointEntry::point(records.stepIndex);
    if (records.stepIndex < 0 || point >= test.pointCount())
        return false;
    if (TimePointEntry::role(records.stepIndex) != TimePointEntry::Role::Fault)
        return true;
    test.results.resize(std::size_t(test.pointCount()));
    TimePointResult& result = test.results[std::size_t(point)];
    result.records = records.states;
    result.playedSeconds = records.playedSeconds;
    // A fault a stop cut short before it tripped says nothing of the point.
    result.played = !records.stopped || changedTo(records.states, true);
    return true;
}

} // namespace

bool storeStepRecords(Project& project, const StepRecords& records)
{
    if (records.testIndex < 0 || std::size_t(records.testIndex) >= project.tests.size())
        return false;
    Test& test = project.tests[std::size_t(records.testIndex)];
    if (PickupSearch* search = test.search())
        return storeSearchRecords(*search, records);
    if (TimeCharacteristic* timed = test.timeCharacteristic())
        return storeTimeRecords(*timed, records);
    if (test.type() == TestType::Comtrade && records.stepIndex == 0) {
        store(*test.comtrade(), records.states);
        return true;
    }
    ManualStep* step = test.type() == TestType::Manual && records.stepIndex >= 0 && records.stepIndex <= 0xFFFF
        ? test.step(quint16(records.stepIndex))
        : nullptr;
    if (!step)
        return false;
    store(*step, records.states);
    step->playedDuration = step->endsOnContact() || records.stopped ? records.playedSeconds : 0.0;
    return true;
}
