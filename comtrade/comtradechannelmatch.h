#pragma once

#include "model/outputsignal.h"

#include <QStringList>

#include <array>

// Which recorded channel each output would play when the channel names make it plain: "IA",
// "Ia", "I_A", "IL1" for the phase-A current, "I0", "3I0", "IN" for the zero-sequence current,
// "UA", "Ua", "VA", "UL1", "UAN" for the phase-A voltage, "UR" … "UT" for the second voltage
// set; letter case, separators and Cyrillic letters that look Latin do not matter. A channel
// whose unit says it measures the other quantity (a current named like a voltage) is not
// suggested, nor is an output that two channels would fit. The user confirms the suggestion.
namespace ComtradeChannelMatch {

// Per output in OutputSignal order: the position among `names` suggested, or -1. `units` are
// the channels' units, in the same order (missing or empty ones say nothing).
std::array<int, kOutputSignalCount> suggest(const QStringList& names, const QStringList& units);

} // namespace ComtradeChannelMatch
