#pragma once

#include "model/project.h"

#include <QMetaType>
#include <QVector>

// What a run recorded on the block contact while one of its steps played (for a COMTRADE test,
// the recording: step 0). The engine hands them out by value as each step ends; whoever keeps
// the project stores them in its own thread.
struct StepRecords {
    qint32 testIndex = -1; // the test's index in the project when the run was started
    qint32 stepIndex = 0;
    QVector<BlockState> states;
    // How long the step played, in seconds from its input's sample count (up to the stop, for a
    // step a stop cut short).
    double playedSeconds = 0.0;
    // A stop ended the run while the step played.
    bool stopped = false;
};

// Replaces the results of that step (or of the recording) by the records, and for a step that
// ends on the contact or that a stop cut short notes how long it played; false when the project
// has no such step.
bool storeStepRecords(Project& project, const StepRecords& records);

Q_DECLARE_METATYPE(StepRecords)
