#include "engine/steprecords.h"

#include <algorithm>

namespace {

template <typename Owner>
void store(Owner& owner, const QVector<BlockState>& states)
{
    owner.blockStatesCount = qint32(std::min<int>(states.size(), kMaxBlockStates));
    std::copy_n(states.begin(), owner.blockStatesCount, owner.blockStates);
}

} // namespace

bool storeStepRecords(Project& project, const StepRecords& records)
{
    if (records.testIndex < 0 || std::size_t(records.testIndex) >= project.tests.size())
        return false;
    Test& test = project.tests[std::size_t(records.testIndex)];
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
