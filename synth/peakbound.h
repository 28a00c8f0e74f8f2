#pragma once

#include "synth/synth.h"

#include <QtGlobal>

// Whether a synthesizer, just set up for a step, keeps every sample of that step within ±limit,
// decided before anything is drawn.
//
// Once set, the components play Σ a_v·sin(h_v·u + lead) of the fundamental's angle u (every
// component keeps h_v times the fundamental's phase and position). A stepped step plays that
// sum for its whole length; a smooth one moves every amplitude along one straight line from
// where it was to its target, so each of its samples lies on the mixture (1 − λ)·W_start +
// λ·W_end and is no larger than the larger peak of the two. For a differentiating sensor the
// gain 0.02·h·f grows with the frequency; the larger end frequency bounds it. A component that
// crosses half the sample rate along a frequency ramp (and so falls silent part of the way) is
// counted at its full amplitude.
//
// The peak of each sum comes from a grid over one cycle, raised by what the sum can rise between
// grid points (its curvature), by the sine table's interpolation error and by the rounding the
// oscillators gather over samplesFromRunStart; the grid is refined where that slack decides. The
// answer errs on the safe side only: a step whose true peak lies within about 1e-7 of the limit
// may be refused, none beyond it is accepted.
bool peakWithin(const Synth& synth, double limit, qint64 samplesFromRunStart);
