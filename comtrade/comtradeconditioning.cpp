/*
 * Turns the channels of a COMTRADE recording into sampled signals for the modules' outputs and
 * cuts them into step blocks. buildComtradeTest opens the recording, works out how many output
 * samples it makes and runs addComtradeSignal for each output that plays; that one finds the
 * channel, scales, differentiates, checks the range, resamples and inverts, in this order. Master
 * and slave signals gather in separate vectors, which reach fromSamples only when no output was
 * refused. An error text stops the work at once, while range failures are collected so that one
 * message names the outputs.
 */
#include "comtrade/comtradeconditioning.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecording.h"
#include "comtrade/lagrange.h"
#include "engine/enginetransmitter.h"
#include "hardware/signalassignment.h"
#include "synth/sampleblocks.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Given to both overloads of derivative, so evenly and unevenly timed recordings are
// differentiated at the same order.
constexpr int kDerivativeOrder = 10;
constexpr int kResampleOrder = 4;

SynthError runtimeError(const QString& message)
{
    return SynthError{SynthError::Kind::Runtime, message};
}

// Whether some output that plays has a channel of the record.
bool choosesAChannel(const ComtradeSignal& signal, const ComtradeRecord& record, bool withSlave)
{
    for (const SignalAssignment& assignment : kSignalAssignments) {
        if ((assignment.module == Module::Master || withSlave)
            && comtradeChannelPosition(record, QString::fromUtf8(signal.channel(assignment.signal))) >= 0)
            return true;
    }
    return false;
}

QString shortest(double value)
{
    // The shortest text that reads back as the same double: a value just above the limit, such as
    // 10.000000000000002, does not print as 10.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

int comtradeChannelPosition(const ComtradeRecord& record, const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < record.analogCount(); ++i) {
        // The match is exact, case included, and the first of several channels with the same name
        // wins.
        if (record.analogChannel(i)->name() == name)
            return i;
    }
    return -1;
}

bool addComtradeSignal(std::vector<ChannelSignal>& channelSignals, qint32 channel,
                       const QString& channelName, const ComtradeRecording& recording,
                       double outputRate, double scale, double limit, bool& ok, bool differentiate,
                       bool invert, QString* error)
{
    qDebug("addComtradeSignal");
    // Only the range check below turns ok false, so a false return with ok still true has another
    // cause.
    ok = true;
    const auto taken = std::find_if(channelSignals.begin(), channelSignals.end(),
                                    [channel](const ChannelSignal& s) { return s.channel == channel; });
    if (taken != channelSignals.end()) {
        qCritical("Signal already added (output=%d)", channel);
        return false;
    }

    const ComtradeTimeAxis& axis = recording.timeAxis();
    // Fixed by the recording and the rate alone, so every output gets the same length, those that
    // play zeros included.
    const qint64 count = axis.outputCount(outputRate);
    // The entry stands in the vector before its samples do. After a false return it may still be
    // there without usable samples, so the caller must drop the vector. The reference holds only
    // as long as nothing else is appended.
    ChannelSignal& added = channelSignals.emplace_back();
    added.channel = channel;

    const int position = comtradeChannelPosition(*recording.record(), channelName);
    if (position < 0) {
        added.samples.assign(static_cast<size_t>(count), 0.0);
        return true;
    }
    qDebug().noquote() << "addComtradeSignal found" << channelName;

    std::vector<double> values;
    if (!recording.data().analogValues(position, &values)) {
        qCritical("not enough samples in dat file");
        *error = ComtradeRecording::message(ComtradeRecording::Status::DataDamaged, false);
        return false;
    }
    // Scaling comes first, so that the derivative and the range check below work in output units.
    for (double& v : values)
        v *= scale;

    if (differentiate) {
        // Samples that lie evenly take the faster form; with several rates the derivative
        // follows the samples' times.
        *error = axis.isUniform() ? derivative(values, kDerivativeOrder)
                                  : derivative(values, axis.times(), kDerivativeOrder);
        if (!error->isEmpty())
            return false;
    }

    // Written so that a value that is not a number fails as well.
    const auto outside = std::find_if(values.begin(), values.end(), [limit](double v) {
        return !(std::fabs(v) <= std::fabs(limit));
    });
    // The first value outside decides: with a limit of 1, exactly 1 passes and -1.2 refuses the
    // output. error stays empty here, which lets the caller go on to the next output.
    if (outside != values.end()) {
        qCritical().noquote() << QStringLiteral("Diap error. output=%1  fabs(samplesOriginal[i])=%2 > fabs(limit)=%3")
                                     .arg(channel)
                                     .arg(shortest(std::fabs(*outside)))
                                     .arg(shortest(std::fabs(limit)));
        ok = false;
        return false;
    }

    *error = resampleByTime(axis.times(), values, outputRate, count, added.samples, kResampleOrder);
    if (!error->isEmpty())
        return false;
    // The sign can wait until the end because the range is symmetric: the check gives the same
    // answer for v and -v.
    if (invert) {
        for (double& v : added.samples)
            v = -v;
    }
    return true;
}

StepBlocksResult buildComtradeTest(const ComtradeSignal& signal, const ProjectSettings& settings,
                                   bool withSlave, int slaveChannelCount,
                                   const EngineTransmitter& transmitter)
{
    ComtradeRecording recording;
    const ComtradeRecording::Status status = recording.open(QString::fromUtf8(signal.fileName));
    if (status != ComtradeRecording::Status::Ok) {
        qCritical().noquote() << "COMTRADE recording refused:" << recording.detail();
        return runtimeError(ComtradeRecording::message(status, withSlave));
    }

    // The master's rate serves the slave's outputs as well.
    const double outputRate = transmitter.masterHandle()->outFreq;
    const qint64 outputCount = recording.timeAxis().outputCount(outputRate);
    if (outputCount == 0 && recording.timeAxis().sampleCount() > 0)
        return runtimeError(ComtradeRecording::message(ComtradeRecording::Status::InvalidRate, withSlave));
    // Every output holds the whole recording at the modules' rate before anything plays.
    if (outputCount > std::numeric_limits<qint32>::max())
        return runtimeError(QStringLiteral("Not enough memory"));
    if (!choosesAChannel(signal, *recording.record(), withSlave)) {
        qCritical("No channel of the COMTRADE recording is chosen for an output");
        return runtimeError(QCoreApplication::translate("ComtradeConditioning", "Не выбран ни один канал COMTRADE"));
    }

    // Every output holds the whole recording, so allocation can fail anywhere in here; the failure
    // becomes an ordinary error result.
    try {
        std::vector<ChannelSignal> masterSignals;
        std::vector<ChannelSignal> slaveSignals;
        QStringList refused;
        bool anyRefused = false;
        for (const SignalAssignment& assignment : kSignalAssignments) {
            const bool master = assignment.module == Module::Master;
            if (!master && !withSlave)
                continue;
            bool ok = true;
            QString error;
            // A coefficient of 50 makes the scale 0.05: a recorded 100 becomes 5 V, which fits
            // within ±10 but is refused where outDiv sets the limit to ±1.
            const bool added = addComtradeSignal(
                master ? masterSignals : slaveSignals, assignment.dacChannel(slaveChannelCount),
                QString::fromUtf8(signal.channel(assignment.signal)), recording, outputRate,
                settings.coefficient(assignment.signal) / 1000.0,
                settings.outDiv(assignment.signal) ? 1.0 : 10.0, ok,
                settings.differentiates(assignment.signal), settings.inverts(assignment.signal), &error);
            // Tested before ok: an error concerns the recording or its conditioning, so trying
            // further outputs is pointless.
            if (!error.isEmpty())
                return runtimeError(error);
            if (!ok)
                refused << QLatin1String(assignment.name);
            anyRefused = anyRefused || !added;
        }
        // Judged only after the loop, so that the message lists all outputs out of range and not
        // just the first.
        if (anyRefused) {
            return SynthError{SynthError::Kind::OutOfRange,
                              QCoreApplication::translate("ComtradeConditioning",
                                                          "COMTRADE: Значения выходят за границы диапазона (%1)")
                                  .arg(refused.join(QLatin1Char(',')))};
        }

        StepBlocksResult result = fromSamples(transmitter, masterSignals, slaveSignals);
        if (result.ok())
            result.blocks().stepIndex = 0;
        return result;
    } catch (const std::bad_alloc&) {
        return runtimeError(QStringLiteral("Not enough memory"));
    }
}
