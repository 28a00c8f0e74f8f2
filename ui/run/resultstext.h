#pragma once

#include "model/project.h"
#include "model/stepend.h"

#include <QString>

// The two multi-line texts that show one list of block-contact records: the times and the
// states, line for line.
struct ResultsText {
    QString times;
    QString states;
};

// The records are shown in recorded order. A limit of -1 shows them all; otherwise at most
// `limit` records are shown (never fewer than the first) and a line "..." marks the cut. The
// records of the step in which a stopped or failed run ended are followed by a line "—" under
// the times and "Прерван" under the states.
ResultsText resultsText(const BlockState* records, int count, int limit, bool interruptedHere = false);

// A step marked to end on the contact closes its records with a line of its own: how long it
// played under the times and how it ended under the states ("конец по БК", "конец по времени").
// A step without an end to tell keeps its texts as they are.
void appendStepEnd(ResultsText& text, const StepEnd& end);

// "Откл" for an open contact (true), "Вкл" for a closed one.
QString blockStateText(bool state);
