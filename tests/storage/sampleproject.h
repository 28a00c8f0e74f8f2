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

// A project whose CSV export (tests/storage/csv/six_digits.csv, written by hand) needs all six
// significant digits: coefficients 0.451234 V/kA and 0.0225678 V/kV, 123456 V, 12.3456 A, a
// 2.34567 s step at 49.875 Hz, and result times that round (0.0126 s to 0.013, 2.9996 s to
// 3.000); a COMTRADE test and an empty one around its manual test are not exported.
Project csvDigits();

} // namespace SampleProject
