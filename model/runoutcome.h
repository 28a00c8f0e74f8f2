#pragma once

#include "model/project.h"

#include <optional>

// Decides what a run leaves in the test it plays. The test's earlier results are cleared when
// the run is asked for and come back whole when nothing was played: the preparation, the
// modules or the start failed, or Stop came first. A run that was stopped or failed once it had
// begun to play marks the test interrupted in the step where it ended.
class RunOutcome {
public:
    // The engine is about to be asked to play the test at testIndex.
    void begin(Project& project, int testIndex);
    // The engine began to play this step (0 for a recording).
    void stepStarted(int stepIndex);
    void failed();
    void stopRequested();
    // The run is over, or never started: the test keeps what this run decides. True when
    // something of the test played (a record of the run has something to hold).
    bool end(Project& project);

private:
    int mTestIndex = -1;
    std::optional<Test> mBefore;
    int mLastStep = -1;
    bool mFailed = false;
    bool mStopRequested = false;
};
