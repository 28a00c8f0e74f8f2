#include "model/runoutcome.h"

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
    const bool played = mBefore && mLastStep >= 0;
    Test* test = mBefore ? testAt(project, mTestIndex) : nullptr;
    if (test) {
        // Nothing of the test has played: its earlier results still describe it. The step views
        // point into its steps, which keep their places (same count, assigned in place).
        if (mLastStep < 0)
            *test = *mBefore;
        else if (mFailed || mStopRequested)
            // The entries of a search or a time characteristic are numbered by their own codes;
            // the test is one result.
            test->markInterrupted(test->type() == TestType::Search || test->type() == TestType::TimeCharacteristic
                                      ? 0
                                      : mLastStep);
    }
    *this = RunOutcome();
    return played;
}
