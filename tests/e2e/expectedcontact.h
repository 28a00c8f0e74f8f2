#pragma once

// What the default device of the simulated bench answers to a manual test, found without the
// crate: the test's steps are turned into the DAC words a run sends, and those words are played
// through the simulator's own device model. Gives, per played step, the records a run must
// show: the level at the step's start, then every change, at its sample's time in the step.

#include "model/project.h"

#include <vector>

namespace ExpectedContact {

// Empty when a step cannot be played (out of range, bad frequency).
std::vector<std::vector<BlockState>> manualTest(const Project& project, int testIndex);

// The step table's texts of a list of records: times with three decimals and states.
QString timesText(const std::vector<BlockState>& states);
QString statesText(const std::vector<BlockState>& states);

} // namespace ExpectedContact
