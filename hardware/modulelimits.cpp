/*
 * Compares what a configured module reports with the run that is planned and words the first
 * mismatch. The channel count is checked first because the loop over the channels starts from it;
 * the input figures matter only for a run with input.
 */
#include "hardware/modulelimits.h"

#include <QLocale>

#include <cmath>

namespace {

// The margin is relative: when 48000 Hz is expected, 47520 to 48480 Hz pass.
bool near(double value, double expected)
{
    // Also false for a value that is not a number.
    return std::fabs(value - expected) <= expected * ModuleLimits::kRateTolerance;
}

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

namespace ModuleLimits {

std::optional<QString> runProblem(const VMK70_Handle& handle, double rate, bool withInput)
{
    if (handle.dacChannels < 1 || handle.dacChannels > VMK70_MAX_CHANNELS)
        return QStringLiteral("the module reports %1 DAC channels; a VMK70 has 1 to %2")
            .arg(handle.dacChannels)
            .arg(VMK70_MAX_CHANNELS);
    // Starts at the first channel the module lacks; the range check above keeps the index inside
    // the array.
    for (int channel = handle.dacChannels; channel < VMK70_MAX_CHANNELS; ++channel) {
        if (handle.config.channel[channel].enabled)
            return QStringLiteral("the module reports %1 DAC channels; channel %2 is needed")
                .arg(handle.dacChannels)
                .arg(channel);
    }
    if (!near(handle.outFreq, rate))
        return QStringLiteral("the module reports an output rate of %1 Hz; %2 Hz was asked for")
            .arg(number(handle.outFreq), number(rate));
    if (!withInput)
        return std::nullopt;
    if (!near(handle.diFreq, rate))
        return QStringLiteral("the module reports a digital-input rate of %1 Hz; %2 Hz was asked for")
            .arg(number(handle.diFreq), number(rate));
    // Derived from the reported input rate, not the requested one, so that the module's two input
    // figures must agree with each other.
    const double wordRate = handle.diFreq / VMK70_DI_SAMPLES_PER_WORD;
    if (!near(handle.inWordRate, wordRate))
        return QStringLiteral("the module reports %1 input words per second; %2 go with %3 Hz")
            .arg(number(handle.inWordRate), number(wordRate), number(handle.diFreq));
    return std::nullopt;
}

} // namespace ModuleLimits
