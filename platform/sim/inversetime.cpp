/*
 * Computes inverse-time operate times from a table of curve constants and accumulates the share of
 * that time already spent. The caller feeds add() one operate time per sample period and asks
 * complete() whether the shares have reached the whole; clear() starts over.
 */
#include "platform/sim/inversetime.h"

#include <QStringList>

#include <cmath>

namespace vmksim {

namespace {

struct CurveDefinition {
    InverseCurve curve;
    const char* name;
    bool ieee;
    double k;     // IEC k, IEEE A
    double alpha; // IEC α, IEEE p
    double b;     // IEEE B; 0 for IEC
};

// IEC 60255-151 and IEEE C37.112 constants.
constexpr CurveDefinition kCurves[] = {
    {InverseCurve::IecNormal, "iec-normal-inverse", false, 0.14, 0.02, 0.0},
    {InverseCurve::IecVery, "iec-very-inverse", false, 13.5, 1.0, 0.0},
    {InverseCurve::IecExtremely, "iec-extremely-inverse", false, 80.0, 2.0, 0.0},
    {InverseCurve::IecLongTime, "iec-long-time-inverse", false, 120.0, 1.0, 0.0},
    {InverseCurve::IeeeModerately, "ieee-moderately-inverse", true, 0.0515, 0.02, 0.114},
    {InverseCurve::IeeeVery, "ieee-very-inverse", true, 19.61, 2.0, 0.491},
    {InverseCurve::IeeeExtremely, "ieee-extremely-inverse", true, 28.2, 2.0, 0.1217},
};

const CurveDefinition& definitionOf(InverseCurve curve)
{
    for (const CurveDefinition& d : kCurves) {
        if (d.curve == curve)
            return d;
    }
    // Reached only by a value outside the table, which is then treated as the first curve.
    return kCurves[0];
}

} // namespace

std::optional<InverseCurve> inverseCurveNamed(const QString& name)
{
    for (const CurveDefinition& d : kCurves) {
        if (name == QLatin1String(d.name))
            return d.curve;
    }
    return std::nullopt;
}

QString inverseCurveNames()
{
    QStringList names;
    for (const CurveDefinition& d : kCurves)
        names << QStringLiteral("\"%1\"").arg(QLatin1String(d.name));
    return names.join(QStringLiteral(", "));
}

double inverseOperateSeconds(InverseCurve curve, double tms, double multiple)
{
    const CurveDefinition& d = definitionOf(curve);
    // IEC very inverse at twice the pickup with tms 1 gives 13.5 / (2 − 1) = 13.5 s.
    const double shape = d.k / (std::pow(multiple, d.alpha) - 1.0);
    return tms * (d.ieee ? shape + d.b : shape);
}

void InverseTimeIntegral::add(double operateSamples)
{
    // The old run is closed before its operate time is overwritten, because closeRun() divides by
    // it. Infinite times compare equal and so form one run.
    if (mRunLength > 0 && operateSamples != mRunOperateSamples)
        closeRun();
    mRunOperateSamples = operateSamples;
    ++mRunLength;
}

bool InverseTimeIntegral::complete() const
{
    const double remaining = (1.0 - mEarlier) - mEarlierError;
    if (remaining <= 0.0)
        return true;
    // With 0.25 spent earlier and an operate time of 100 samples, the run completes at 75. The
    // length check keeps an empty integral, where both sides are 0, from counting as complete.
    return mRunLength > 0 && static_cast<double>(mRunLength) >= remaining * mRunOperateSamples;
}

void InverseTimeIntegral::clear()
{
    *this = InverseTimeIntegral();
}

void InverseTimeIntegral::closeRun()
{
    // Neumaier's summation: the part of the run's share that the sum could not hold is kept.
    const double share = static_cast<double>(mRunLength) / mRunOperateSamples;
    const double sum = mEarlier + share;
    // The smaller operand loses digits in the sum, so the larger is subtracted first to recover
    // them.
    mEarlierError += std::abs(mEarlier) >= std::abs(share) ? (mEarlier - sum) + share : (share - sum) + mEarlier;
    mEarlier = sum;
    mRunLength = 0;
}

} // namespace vmksim
