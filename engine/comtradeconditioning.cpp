#include "engine/comtradeconditioning.h"

#include "comtrade/lagrange.h"
#include "comtrade/timeresampler.h"
#include "hardware/signalassignment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kDerivativeOrder = 10;
constexpr int kResampleOrder = 4;

SynthError runtimeError(const QString& message)
{
    return SynthError{SynthError::Kind::Runtime, message};
}

// Whether some output that plays has a channel of the recording.
bool choosesAChannel(const ComtradeSignal& signal, const ComtradeRecording& recording, bool withSlave)
{
    for (const SignalAssignment& assignment : kSignalAssignments) {
        if ((assignment.module == Module::Master || withSlave)
            && recording.channelPosition(QString::fromUtf8(signal.channel(assignment.signal))) >= 0)
            return true;
    }
    return false;
}

QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool channelsFit(const std::vector<RecordedOutput>& outputs, int channelCount)
{
    return std::all_of(outputs.begin(), outputs.end(), [channelCount](const RecordedOutput& o) {
        return o.channel >= 0 && o.channel < channelCount;
    });
}

} // namespace

bool addComtradeSignal(std::vector<RecordedOutput>& outputs, qint32 channel, const QString& channelName,
                       const ComtradeRecording& recording, double scale, double limit, bool& ok,
                       bool differentiate, bool invert, QString* error)
{
    qDebug("addComtradeSignal");
    ok = true;
    const auto taken = std::find_if(outputs.begin(), outputs.end(),
                                    [channel](const RecordedOutput& o) { return o.channel == channel; });
    if (taken != outputs.end()) {
        qCritical("Signal already added (output=%d)", channel);
        return false;
    }

    RecordedOutput& added = outputs.emplace_back();
    added.channel = channel;
    added.invert = invert;

    const int position = recording.channelPosition(channelName);
    if (position < 0)
        return true;
    qDebug().noquote() << "addComtradeSignal found" << channelName;
    added.recorded = true;

    std::vector<double>& values = added.values;
    if (!recording.analogValues(position, &values)) {
        qCritical("not enough samples in dat file");
        *error = ComtradeRecording::message(ComtradeRecording::Status::DataDamaged, false);
        return false;
    }
    for (double& v : values)
        v *= scale;

    if (differentiate) {
        // Samples that lie evenly take the faster form; with several rates the derivative
        // follows the samples' times.
        const ComtradeTimeAxis& axis = recording.timeAxis();
        *error = axis.isUniform() ? derivative(values, kDerivativeOrder)
                                  : derivative(values, axis.times(), kDerivativeOrder);
        if (!error->isEmpty())
            return false;
    }

    // Written so that a value that is not a number fails as well. The interpolation between
    // values within the limit may overshoot it by a little between samples; the DAC words
    // clamp at the output's end of scale.
    const auto outside = std::find_if(values.begin(), values.end(), [limit](double v) {
        return !(std::fabs(v) <= std::fabs(limit));
    });
    if (outside != values.end()) {
        qCritical().noquote() << QStringLiteral("Diap error. output=%1  fabs(samplesOriginal[i])=%2 > fabs(limit)=%3")
                                     .arg(channel)
                                     .arg(shortest(std::fabs(*outside)))
                                     .arg(shortest(std::fabs(limit)));
        ok = false;
        return false;
    }
    return true;
}

ComtradeSignalSource::ComtradeSignalSource(const ComtradeSignal& signal, const ProjectSettings& settings,
                                           const ModuleLayout& modules)
    : mSignal(signal), mSettings(settings), mModules(modules)
{
}

ComtradeSignalSource::~ComtradeSignalSource() = default;

std::optional<SynthError> ComtradeSignalSource::prepare()
{
    ComtradeRecording recording;
    const ComtradeRecording::Status status = recording.open(QString::fromUtf8(mSignal.fileName));
    mRecordingOutcome = recording.outcome();
    if (status != ComtradeRecording::Status::Ok) {
        qCritical().noquote() << "COMTRADE recording refused:" << recording.detail();
        return runtimeError(ComtradeRecording::message(status, mModules.withSlave));
    }

    const double outputRate = mModules.masterRate;
    const ComtradeTimeAxis& axis = recording.timeAxis();
    const qint64 outputCount = axis.outputCount(outputRate);
    if (outputCount == 0 && axis.sampleCount() > 0)
        return runtimeError(ComtradeRecording::message(ComtradeRecording::Status::InvalidRate, mModules.withSlave));
    if (!choosesAChannel(mSignal, recording, mModules.withSlave)) {
        qCritical("No channel of the COMTRADE recording is chosen for an output");
        return runtimeError(QCoreApplication::translate("ComtradeConditioning", "Не выбран ни один канал COMTRADE"));
    }

    try {
        QStringList refused;
        bool anyRefused = false;
        for (const SignalAssignment& assignment : kSignalAssignments) {
            const bool master = assignment.module == Module::Master;
            if (!master && !mModules.withSlave)
                continue;
            bool ok = true;
            QString error;
            const bool added = addComtradeSignal(
                master ? mMasterOutputs : mSlaveOutputs, assignment.dacChannel(mModules.slaveChannels),
                QString::fromUtf8(mSignal.channel(assignment.signal)), recording,
                mSettings.coefficient(assignment.signal) / 1000.0, mSettings.outDiv(assignment.signal) ? 1.0 : 10.0,
                ok, mSettings.differentiates(assignment.signal), mSettings.inverts(assignment.signal), &error);
            if (!error.isEmpty())
                return runtimeError(error);
            if (!ok)
                refused << QLatin1String(assignment.name);
            anyRefused = anyRefused || !added;
        }
        if (anyRefused) {
            return SynthError{SynthError::Kind::OutOfRange,
                              QCoreApplication::translate("ComtradeConditioning",
                                                          "COMTRADE: Значения выходят за границы диапазона (%1)")
                                  .arg(refused.join(QLatin1Char(',')))};
        }
        mResampler = std::make_unique<TimeResampler>(axis.times(), outputRate, outputCount, kResampleOrder);
    } catch (const std::bad_alloc&) {
        return runtimeError(QStringLiteral("Not enough memory"));
    }
    if (!mResampler->error().isEmpty())
        return runtimeError(mResampler->error());

    const auto byChannel = [](const RecordedOutput& a, const RecordedOutput& b) { return a.channel < b.channel; };
    std::stable_sort(mMasterOutputs.begin(), mMasterOutputs.end(), byChannel);
    std::stable_sort(mSlaveOutputs.begin(), mSlaveOutputs.end(), byChannel);
    if (int(mMasterOutputs.size()) > mModules.masterChannels || int(mSlaveOutputs.size()) > mModules.slaveChannels)
        return runtimeError(QStringLiteral("Incorrect signal array size"));
    if (!channelsFit(mMasterOutputs, mModules.masterChannels) || !channelsFit(mSlaveOutputs, mModules.slaveChannels))
        return runtimeError(QStringLiteral("Wrong channel"));

    for (const RecordedOutput& output : mMasterOutputs)
        mMasterChannels.push_back(output.channel);
    for (const RecordedOutput& output : mSlaveOutputs)
        mSlaveChannels.push_back(output.channel);
    mEntries.clear();
    mEntries.push_back(Entry{0, outputCount});
    return std::nullopt;
}

void ComtradeSignalSource::render(std::size_t, qint64 from, int count, double* master, double* slave)
{
    // Every recorded output of both modules in one pass: the weights of an output sample serve
    // them all, each written into its module's interleaved block.
    mInputs.clear();
    mTargets.clear();
    mStrides.clear();
    const auto gather = [&](const std::vector<RecordedOutput>& outputs, double* out) {
        const std::size_t stride = outputs.size();
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            if (!outputs[k].recorded) {
                for (int i = 0; i < count; ++i)
                    out[std::size_t(i) * stride + k] = 0.0;
                continue;
            }
            mInputs.push_back(outputs[k].values.data());
            mTargets.push_back(out + k);
            mStrides.push_back(stride);
        }
    };
    gather(mMasterOutputs, master);
    gather(mSlaveOutputs, slave);
    if (!mInputs.empty())
        mResampler->resample(mInputs.data(), mTargets.data(), mInputs.size(), from, std::size_t(count),
                             mStrides.data());

    const auto invert = [count](const std::vector<RecordedOutput>& outputs, double* out) {
        const std::size_t stride = outputs.size();
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            if (outputs[k].invert) {
                for (int i = 0; i < count; ++i)
                    out[std::size_t(i) * stride + k] = -out[std::size_t(i) * stride + k];
            }
        }
    };
    invert(mMasterOutputs, master);
    invert(mSlaveOutputs, slave);
}
