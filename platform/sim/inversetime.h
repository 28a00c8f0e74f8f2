#pragma once

// Inverse-time overcurrent characteristics and the integral that times an element by them: the
// device under test counts, sample by sample, which share of the curve's operate time has passed
// at the current it measures, as a relay with an induction-disc or digital inverse-time element
// does.

#include <QString>

#include <cstdint>
#include <optional>

namespace vmksim {

enum class InverseCurve {
    IecNormal,
    IecVery,
    IecExtremely,
    IecLongTime,
    IeeeModerately,
    IeeeVery,
    IeeeExtremely,
};

// The curve a crate file names ("iec-normal-inverse" ...), or none for an unknown name.
std::optional<InverseCurve> inverseCurveNamed(const QString& name);
// The names, quoted and separated by commas, for the message that refuses another one.
QString inverseCurveNames();

// The operate time in seconds at `multiple` times the pickup (above 1) for time multiplier tms:
// t = tms · k / (M^α − 1) for the IEC curves, t = tms · (A / (M^p − 1) + B) for the IEEE ones.
// Infinite where M^α rounds to 1, just above the pickup.
double inverseOperateSeconds(InverseCurve curve, double tms, double multiple);

// The share of the operate time spent so far: each sample period above the pickup adds
// 1 / (its operate time in samples). A steady current gives the same operate time sample after
// sample; such a run is kept as a count and divided once, so that a constant current reaches the
// whole at the sample the formula gives (the first whole count of samples not below the
// operate time), however many samples it takes. What the runs before it added is summed with
// its rounding error carried along.
class InverseTimeIntegral {
public:
    // One sample period at a current whose operate time is this many samples (> 0, may be
    // infinite).
    void add(double operateSamples);
    bool complete() const;
    void clear();

private:
    void closeRun();

    double mEarlier = 0.0;      // the runs before the current one
    double mEarlierError = 0.0; // what rounding took from mEarlier
    double mRunOperateSamples = 0.0;
    int64_t mRunLength = 0;
};

} // namespace vmksim
