#pragma once

#include "hardware/signalassignment.h"
#include "model/project.h"

#include <QString>
#include <QStringList>

// Which outputs a test plays, and the refusal of a run that would play an output of a module
// the engine has not got: without it the test would play on the master alone, and a step that
// set UR, US or UT could pass on what was never played.
//
// A test uses an output when
// - manual: a played step (used, at least one sample long) has a value other than 0 for it, at
//   its fundamental or in one of the harmonics it plays (the first five of its list), whatever
//   the step's frequency and the harmonic's order;
// - COMTRADE: a recorded channel is chosen for it (whether or not the recording holds it).
namespace ModuleUse {

bool uses(const Test& test, OutputSignal signal);

// The short names ("UR", "US", "UT") of the module's outputs the test uses, in processing order.
QStringList outputsUsed(const Test& test, Module module);

// Why the engine has no slave module, for the refusal.
struct SlaveAbsence {
    // The first VMK70 module of the crate that the search refused (it did not open, or its
    // version was too low); 0 when every VMK70 module it found is in use.
    int refusedSlot = 0;
    // The version the refused module reported; -1 when it did not open.
    int refusedVersion = -1;
};

// The message that refuses the run of a test that uses an output of the slave module, which
// the crate does not give; empty when the test uses none of them.
QString missingSlave(const Test& test, const SlaveAbsence& absence);

} // namespace ModuleUse
