#pragma once

#include "model/outputsignal.h"

#include <QString>
#include <QStringList>

#include <array>

struct ManualStep;

// The fundamentals of a step as a phasor diagram: one arrow per signal from the centre, at the
// signal's phase (counter-clockwise from the positive real axis) and as long as its RMS value
// on the scale of its kind. Currents and voltages each have a scale of their own, the largest
// value of the kind reaching the circle; both voltage sets share theirs, so that they compare.
// The symmetrical components of the step come with it as text.
class PhasorDiagram {
public:
    enum class Kind { Current, VoltageFirst, VoltageSecond };

    struct Arrow {
        OutputSignal signal = OutputSignal::CurrentA;
        QString label;        // "IA" … "UT"
        Kind kind = Kind::Current;
        double rms = 0.0;     // amperes or volts
        double angle = 0.0;   // degrees, as typed
        double length = 0.0;  // of the circle's radius, 0 … 1
        double x = 0.0;       // the tip on a circle of radius 1, y up
        double y = 0.0;
        bool drawn = false;   // a signal of 0 has no arrow
    };

    // An empty diagram: no step.
    PhasorDiagram() = default;
    static PhasorDiagram of(const ManualStep& step);

    bool isEmpty() const { return mEmpty; }
    // In the order IA, IB, IC, I0, UA, UB, UC, UR, US, UT.
    const std::array<Arrow, kOutputSignalCount>& arrows() const { return mArrows; }
    const Arrow& arrow(OutputSignal signal) const;

    // The values at the circle: amperes and volts; 0 where the kind has no value.
    double currentScale() const { return mCurrentScale; }
    double voltageScale() const { return mVoltageScale; }
    // "100 А", "5.77 кВ": the scales as the circle is labelled; empty for a scale of 0.
    QString currentScaleText() const;
    QString voltageScaleText() const;

    // The symmetrical components as the step table shows them, one per line: "I1 = 100 А ∠0°".
    QStringList componentLines() const { return mComponentLines; }

private:
    bool mEmpty = true;
    std::array<Arrow, kOutputSignalCount> mArrows{};
    double mCurrentScale = 0.0;
    double mVoltageScale = 0.0;
    QStringList mComponentLines;
};
