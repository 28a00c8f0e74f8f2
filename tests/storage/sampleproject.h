#pragma once

#include "model/project.h"

// Projects that exercise every field a project file holds.
namespace SampleProject {

// Non-default settings; a manual test whose first step sets every field, with kMaxHarmonics
// harmonics and kMaxBlockStates results; a COMTRADE test with results; a test of type None.
// Floats are chosen so that they are not exact doubles (0.45f, 0.0226f, ...).
Project full();

// A step with every value differing from the defaults.
ManualStep richStep();

} // namespace SampleProject
