/*
 * Builds a step from per-signal held values and words the objection when a value does not fit one.
 * The vectors are indexed by signalIndex, so each must hold an entry for all ten signals.
 */
#include "model/heldsignals.h"

#include <QCoreApplication>

#include <cmath>

bool heldWhole(OutputSignal signal)
{
    return signal != OutputSignal::CurrentNull;
}

ManualStep stepOfHeldValues(const std::vector<double>& rms, const std::vector<qint16>& phase, float frequency,
                            double seconds)
{
    ManualStep step;
    for (OutputSignal signal : kAllOutputSignals) {
        step.setRms(signal, rms[std::size_t(signalIndex(signal))]);
        step.setPhase(signal, phase[std::size_t(signalIndex(signal))]);
    }
    step.frequency = frequency;
    step.timeout = float(seconds);
    return step;
}

QString heldValuesProblem(const std::vector<double>& rms)
{
    for (OutputSignal signal : kAllOutputSignals) {
        const double value = rms[std::size_t(signalIndex(signal))];
        // Without the finite test a NaN on I0 would pass. 100.5 is refused for IA but accepted for
        // I0.
        if (!std::isfinite(value) || value < 0.0 || (heldWhole(signal) && std::floor(value) != value))
            return QCoreApplication::translate("HeldSignals", "Значение %1 задаётся целым числом от 0")
                .arg(QLatin1String(outputSignalInfo(signal).shortName));
    }
    return QString();
}
