/*
 * Looks up a signal's fixed assignment; a signal missing from the table gets the first entry, IA.
 */
#include "hardware/signalassignment.h"

const SignalAssignment& signalAssignment(OutputSignal signal)
{
    for (const SignalAssignment& a : kSignalAssignments) {
        if (a.signal == signal)
            return a;
    }
    return kSignalAssignments.front();
}
