/*
 * Turns the RMS values and phases of one step into arrows on a circle of radius 1 and into lines
 * of text. of() passes over the signals twice, because an arrow's length depends on the largest
 * value of its kind: the first pass copies the values and raises the two scales, the second
 * divides by the finished scales and places the tips. The symmetrical components are then
 * formatted from the same step, independently of the arrows.
 */
#include "preview/phasordiagram.h"

#include "hardware/signalassignment.h"
#include "model/project.h"
#include "model/symmetricalcomponents.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The order the diagram lists its signals in: the currents, then each voltage set.
constexpr std::array<OutputSignal, kOutputSignalCount> kDiagramOrder = {
    OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC, OutputSignal::CurrentNull,
    OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC,
    OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT,
};

PhasorDiagram::Kind kindOf(OutputSignal signal)
{
    if (!isVoltage(signal))
        return PhasorDiagram::Kind::Current;
    // Relies on the order of OutputSignal: R, S and T must come after the voltages A, B and C.
    if (signal >= OutputSignal::VoltageR)
        return PhasorDiagram::Kind::VoltageSecond;
    return PhasorDiagram::Kind::VoltageFirst;
}

double round2(double x)
{
    const double r = std::round(x * 100.0) / 100.0;
    // A small negative such as -0.001 rounds to -0.0, which compares equal to 0; returning a plain
    // 0.0 keeps a minus sign out of the text.
    return r == 0.0 ? 0.0 : r;
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

QString amperes(double value)
{
    return QCoreApplication::translate("PhasorDiagram", "%1 А").arg(number(value));
}

QString kilovolts(double volts)
{
    return QCoreApplication::translate("PhasorDiagram", "%1 кВ").arg(number(volts / 1000.0));
}

struct ComponentLine {
    const char* name;
    PhaseSet set;
    Sequence sequence;
};

// The order here is the order of the lines in componentLines().
const ComponentLine kComponentLines[] = {
    {"I1", PhaseSet::Currents, Sequence::Positive},
    {"I2", PhaseSet::Currents, Sequence::Negative},
    {"U1+", PhaseSet::VoltagesFirst, Sequence::Positive},
    {"U2+", PhaseSet::VoltagesFirst, Sequence::Negative},
    {"U0+", PhaseSet::VoltagesFirst, Sequence::Zero},
    {"U1-", PhaseSet::VoltagesSecond, Sequence::Positive},
    {"U2-", PhaseSet::VoltagesSecond, Sequence::Negative},
    {"U0-", PhaseSet::VoltagesSecond, Sequence::Zero},
};

// As the step table rounds them: magnitudes and angles to hundredths, the angle only where the
// magnitude is not 0.
QString componentLine(const ManualStep& step, const ComponentLine& line)
{
    const Phasor x = sequenceOf(step, line.set, line.sequence);
    // Rounded before the test below, so a magnitude of 0.004 counts as 0 and gets no angle.
    // Voltages are rounded in volts, before the conversion: 5773.503 V becomes 5773.5 V and reads
    // 5.7735 kV.
    const double magnitude = round2(x.magnitude());
    const QString value = line.set == PhaseSet::Currents ? amperes(magnitude) : kilovolts(magnitude);
    QString text = QStringLiteral("%1 = %2").arg(QLatin1String(line.name), value);
    if (magnitude > 0.0)
        text += QStringLiteral(" ∠%1°").arg(number(round2(x.angleDegrees())));
    return text;
}

} // namespace

PhasorDiagram PhasorDiagram::of(const ManualStep& step)
{
    PhasorDiagram diagram;
    diagram.mEmpty = false;
    for (std::size_t i = 0; i < kDiagramOrder.size(); ++i) {
        const OutputSignal signal = kDiagramOrder[i];
        Arrow& arrow = diagram.mArrows[i];
        arrow.signal = signal;
        arrow.label = QString::fromLatin1(signalAssignment(signal).name);
        arrow.kind = kindOf(signal);
        arrow.rms = step.rms(signal);
        arrow.angle = step.phase(signal);
        // A reference, so that the next line raises the diagram's own scale; both voltage sets
        // raise the same one.
        double& scale = arrow.kind == Kind::Current ? diagram.mCurrentScale : diagram.mVoltageScale;
        scale = std::max(scale, std::fabs(arrow.rms));
    }
    for (Arrow& arrow : diagram.mArrows) {
        const double scale = arrow.kind == Kind::Current ? diagram.mCurrentScale : diagram.mVoltageScale;
        // Also keeps the division below from meaning 0 / 0: a kind whose values are all 0 has a
        // scale of 0.
        arrow.drawn = arrow.rms != 0.0;
        arrow.length = arrow.drawn ? std::fabs(arrow.rms) / scale : 0.0;
        // A negative value, which only a file can hold, points the other way.
        const double direction = (arrow.angle + (arrow.rms < 0.0 ? 180.0 : 0.0)) * kPi / 180.0;
        // With 100 A as the largest current, -50 A at 0° gets length 0.5 and direction 180°, so
        // its tip is at (-0.5, 0).
        arrow.x = arrow.length * std::cos(direction);
        arrow.y = arrow.length * std::sin(direction);
    }
    for (const ComponentLine& line : kComponentLines)
        diagram.mComponentLines << componentLine(step, line);
    return diagram;
}

const PhasorDiagram::Arrow& PhasorDiagram::arrow(OutputSignal signal) const
{
    for (const Arrow& a : mArrows) {
        if (a.signal == signal)
            return a;
    }
    // In an empty diagram every arrow still carries CurrentA, so other signals find no match; the
    // first arrow, not drawn, keeps the returned reference valid.
    return mArrows.front();
}

QString PhasorDiagram::currentScaleText() const
{
    return mCurrentScale > 0.0 ? amperes(mCurrentScale) : QString();
}

QString PhasorDiagram::voltageScaleText() const
{
    return mVoltageScale > 0.0 ? kilovolts(mVoltageScale) : QString();
}
