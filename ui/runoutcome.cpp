#include "ui/runoutcome.h"

#include "engine/resultreading.h"

namespace {

Test* testAt(Project& project, int index)
{
    return index >= 0 && index < static_cast<int>(project.tests.size()) ? &project.tests[static_cast<size_t>(index)]
                                                                         : nullptr;
}

} // namespace

void RunOutcome::begin(Project& project, int testIndex)
{
    *this = RunOutcome();
    Test* test = testAt(project, testIndex);
    if (!test)
        return;
    mTestIndex = testIndex;
    mBefore = *test;
    test->resetResults();
}

void RunOutcome::stepStarted(int stepIndex)
{
    if (mBefore)
        mLastStep = stepIndex;
}

void RunOutcome::failed()
{
    mFailed = true;
}

void RunOutcome::stopRequested()
{
    mStopRequested = true;
}

bool RunOutcome::end(Project& project)
{
    Test* test = mBefore ? testAt(project, mTestIndex) : nullptr;
    const bool played = test && mLastStep >= 0;
    if (test) {
        // Nothing of the test has played: its earlier results still describe it. The step views
        // point into its steps, which keep their places (same count, assigned in place).
        if (mLastStep < 0) {
            *test = *mBefore;
        } else {
            if (mFailed || mStopRequested)
                test->markInterrupted(mLastStep);
            // The run's results, and the mark of a step an error cut short before any record,
            // hold on what the test and the settings are now.
            test->stampAllResults(project.settings, processResultContext());
        }
    }
    *this = RunOutcome();
    return played;
}
