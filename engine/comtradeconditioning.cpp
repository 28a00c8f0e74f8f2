#include "engine/comtradeconditioning.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/lagrange.h"
#include "comtrade/sampletimes.h"
#include "comtrade/timeresampler.h"
#include "hardware/signalassignment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr int kResampleOrder = 4;
// Recorded samples checked between two looks at the progress and the stop.
constexpr qint64 kCheckStretch = 1 << 16;
// How far above the limit the interpolation's bound may lie: 1/64 of a DAC step of the 24-bit
// code, the rounding of the interpolation's sum, which the DAC word's clamp takes. A recording
// at full scale (a constant at the limit) is no overshoot.
constexpr double kBoundShare = 1.0 / (double(1 << 30));

RunFailure signalFailure(SynthError::Kind kind, const QString& message)
{
    return RunFailure::signal(SynthError{kind, message});
}

RunFailure runtimeFailure(const QString& message)
{
    return signalFailure(SynthError::Kind::Runtime, message);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ComtradeConditioning", text);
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

// A peak as the refusal shows it: six significant digits, as a bound found by arithmetic is
// no more exact than that.
QString volts(double value)
{
    return QString::number(value, 'g', 6);
}

// Seconds as the refusal shows them: to the microsecond.
QString seconds(double t)
{
    return shortest(std::round(t * 1e6) / 1e6);
}

// A value shown with four significant digits, never above `value`: a coefficient shown so fits.
QString downTo4(double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return shortest(value);
    const double scale = std::pow(10.0, 3 - std::floor(std::log10(value)));
    return shortest(std::floor(value * scale) / scale);
}

// What the check found of one output: its largest magnitude at a recorded sample and between
// samples (a bound of the interpolation as it plays), with the times.
struct Peak {
    double recorded = 0.0;
    double recordedAt = 0.0;
    double between = 0.0;
    double betweenAt = 0.0;

    void atSample(double value, double t)
    {
        // Written so that a value that is not a number counts as out of any range.
        const double magnitude = std::isnan(value) ? std::numeric_limits<double>::infinity() : std::fabs(value);
        if (magnitude > recorded) {
            recorded = magnitude;
            recordedAt = t;
        }
    }
    void inInterval(double bound, double t)
    {
        const double magnitude = std::isnan(bound) ? std::numeric_limits<double>::infinity() : bound;
        if (magnitude > between) {
            between = magnitude;
            betweenAt = t;
        }
    }
};

} // namespace

ComtradeSignalSource::ComtradeSignalSource(const ComtradeSignal& signal, const ProjectSettings& settings,
                                           const ModuleLayout& modules)
    : mSignal(signal), mSettings(settings), mModules(modules)
{
}

ComtradeSignalSource::~ComtradeSignalSource() = default;

RunResult ComtradeSignalSource::prepare(const Progress& progress)
{
    mStopped = false;
    // What an earlier prepare() left reads the recording that is opened again here.
    mConditioner.reset();
    mResampler.reset();
    mEntries.clear();
    mOutputs.clear();
    mConditioned.clear();
    mMasterChannels.clear();
    mSlaveChannels.clear();
    const ComtradeRecording::Status status = mRecording.openStreamed(QString::fromUtf8(mSignal.fileName), false);
    mRecordingOutcome = mRecording.outcome();
    if (status != ComtradeRecording::Status::Ok) {
        qCritical().noquote() << "COMTRADE recording refused:" << mRecording.detail();
        // The reader's reason (the configuration's line, the file and the system's words) goes
        // with the message, behind «Показать подробности…».
        return RunFailure::signal(SynthError{SynthError::Kind::Runtime, ComtradeRecording::message(status, mModules.withSlave)},
                                  mRecording.detail());
    }

    const double outputRate = mModules.masterRate;
    const ComtradeTimeAxis& axis = mRecording.timeAxis();
    if (axis.outputCount(outputRate) == 0 && axis.sampleCount() > 0)
        return runtimeFailure(ComtradeRecording::message(ComtradeRecording::Status::InvalidRate, mModules.withSlave));
    if (!choosesAChannel(mSignal, mRecording, mModules.withSlave)) {
        qCritical("No channel of the COMTRADE recording is chosen for an output");
        return runtimeFailure(tr("Не выбран ни один канал COMTRADE"));
    }

    // The stretch that plays: the whole recording unless the test chooses a window of it.
    const double duration = axis.duration();
    qint64 outputCount = axis.outputCount(outputRate);
    mStart = 0.0;
    if (mSignal.playFrom || mSignal.playTo) {
        const double from = mSignal.playFrom.value_or(0.0);
        const double to = mSignal.playTo.value_or(duration);
        if (!(from >= 0.0 && from < duration) || !(to > from && to <= duration)) {
            return runtimeFailure(tr("COMTRADE: Отрезок воспроизведения %1–%2 с не лежит внутри записи (0–%3 с) "
                                     "или его начало не раньше конца")
                                      .arg(seconds(from), seconds(to), seconds(duration)));
        }
        mStart = from;
        outputCount = std::llround((to - from) * outputRate);
        if (outputCount <= 0) {
            return runtimeFailure(tr("COMTRADE: Отрезок воспроизведения %1–%2 с короче одного отсчёта выхода")
                                      .arg(seconds(from), seconds(to)));
        }
    }
    if (outputCount <= 0)
        return runtimeFailure(tr("COMTRADE: В записи нет отсчётов для воспроизведения"));

    for (const SignalAssignment& assignment : kSignalAssignments) {
        const bool master = assignment.module == Module::Master;
        if (!master && !mModules.withSlave)
            continue;
        const qint32 channel = assignment.dacChannel(mModules.slaveChannels);
        const bool taken = std::any_of(mOutputs.begin(), mOutputs.end(), [&](const Output& o) {
            return o.master == master && o.channel == channel;
        });
        if (taken) {
            qCritical("Signal already added (output=%d)", channel);
            return runtimeFailure(QStringLiteral("Wrong channel"));
        }
        Output output;
        output.name = assignment.name;
        output.signal = assignment.signal;
        output.channel = channel;
        output.master = master;
        output.channelName = QString::fromUtf8(mSignal.channel(assignment.signal));
        output.invert = mSettings.inverts(assignment.signal);
        output.limit = mSettings.outDiv(assignment.signal) ? 1.0 : 10.0;
        const int position = mRecording.channelPosition(output.channelName);
        if (position >= 0) {
            qDebug().noquote() << "COMTRADE channel" << output.channelName << "plays on" << assignment.name;
            const int missing = mRecording.data().missingCount(position);
            if (missing > 0) {
                const ComtradeAnalogChannel* recorded = mRecording.record()->analogChannel(position);
                qWarning().noquote() << QStringLiteral("Analog channel %1 (%2): %3 missing values bridged from the neighbouring samples")
                                            .arg(recorded->index())
                                            .arg(recorded->name())
                                            .arg(missing);
            }
            output.recorded = int(mConditioned.size());
            mConditioned.push_back(ComtradeConditioner::Output{position, mSettings.coefficient(assignment.signal) / 1000.0,
                                                                mSettings.differentiates(assignment.signal), 1.0});
        }
        mOutputs.push_back(output);
    }

    try {
        mResampler = std::make_unique<TimeResampler>(SampleTimes::of(axis), outputRate, outputCount, kResampleOrder, mStart);
        if (!mResampler->error().isEmpty())
            return runtimeFailure(tr("COMTRADE: В записи нет отсчётов для воспроизведения"));
        if (RunResult failure = check(progress))
            return failure;
        if (mStopped)
            return std::nullopt;
        if (!restart())
            return runtimeFailure(ComtradeRecording::message(ComtradeRecording::Status::DataDamaged, mModules.withSlave));
    } catch (const std::bad_alloc&) {
        return runtimeFailure(QStringLiteral("Not enough memory"));
    }

    // Each module's outputs in ascending channel order, as its blocks interleave them.
    std::stable_sort(mOutputs.begin(), mOutputs.end(), [](const Output& a, const Output& b) {
        return a.master != b.master ? a.master : a.channel < b.channel;
    });
    const auto fits = [](const Output& o, int channels) { return o.channel >= 0 && o.channel < channels; };
    for (const Output& output : mOutputs) {
        if (!fits(output, output.master ? mModules.masterChannels : mModules.slaveChannels))
            return runtimeFailure(QStringLiteral("Wrong channel"));
        (output.master ? mMasterChannels : mSlaveChannels).push_back(output.channel);
    }
    mEntries.push_back(Entry{0, outputCount});
    return std::nullopt;
}

RunResult ComtradeSignalSource::check(const Progress& progress)
{
    ComtradeConditioner conditioner(mRecording, mConditioned, true);
    const SampleTimes times = SampleTimes::of(mRecording.timeAxis());
    const qint64 n = times.count();
    const int points = mResampler->points();
    // The intervals the output plays in, and the recorded samples they begin or end at; the
    // whole recording checks every recorded sample, as it always has.
    const qint64 firstInterval = mResampler->sampleBelow(mResampler->timeOf(0));
    const qint64 lastInterval = mResampler->sampleBelow(mResampler->timeOf(mResampler->count() - 1));
    const bool whole = !mSignal.playFrom && !mSignal.playTo;
    const qint64 firstSample = whole ? 0 : firstInterval;
    const qint64 endSample = whole ? n : std::min(n, lastInterval + 2);
    std::vector<Peak> peaks(mConditioned.size());
    double xs[kResampleOrder];
    for (qint64 s0 = 0; s0 < n; s0 += kCheckStretch) {
        const qint64 s1 = std::min(n, s0 + kCheckStretch);
        if (!conditioner.make(std::min(n, s1 + points))) {
            qCritical().noquote() << "COMTRADE data no longer reads:" << conditioner.error();
            return runtimeFailure(ComtradeRecording::message(ComtradeRecording::Status::DataDamaged, mModules.withSlave));
        }
        const qint64 base = conditioner.base();
        for (std::size_t k = 0; k < mConditioned.size(); ++k) {
            const double* values = conditioner.values(k) - base;
            Peak& peak = peaks[k];
            for (qint64 s = std::max(s0, firstSample); s < std::min(s1, endSample); ++s)
                peak.atSample(values[s], times.at(s));
            // On the interval from sample b to b + 1 the output follows the polynomial through
            // the window the resampler takes there; its output times may round a little beyond.
            for (qint64 b = std::max(s0, firstInterval); b < std::min({s1, lastInterval + 1, n - 1}); ++b) {
                const qint64 start = std::max<qint64>(0, std::min<qint64>(b - (points + 1) / 2 + 1, n - points));
                const double origin = times.at(start);
                for (int j = 0; j < points; ++j)
                    xs[j] = times.at(start + j) - origin;
                const double slack = 4 * std::numeric_limits<double>::epsilon() * times.at(b + 1);
                double at = 0.0;
                const double bound = lagrangeBound(times.at(b) - origin - slack,
                                                   times.at(b + 1) - origin + slack, xs, points,
                                                   values + start, &at);
                peak.inInterval(bound, std::max(0.0, at + origin));
            }
        }
        conditioner.release(std::max<qint64>(0, s1 - points));
        if (progress && !progress(conditioner.bytesRead(), conditioner.bytesWanted())) {
            mStopped = true;
            return std::nullopt;
        }
    }

    QStringList refused;
    QStringList lines;
    std::size_t k = 0;
    for (const SignalAssignment& assignment : kSignalAssignments) {
        const auto output = std::find_if(mOutputs.begin(), mOutputs.end(), [&](const Output& o) {
            return o.signal == assignment.signal;
        });
        if (output == mOutputs.end() || output->recorded < 0)
            continue;
        k = std::size_t(output->recorded);
        ComtradeConditioner::Output& conditioned = mConditioned[k];
        Peak peak = peaks[k];
        if (conditioned.differentiate) {
            // A constant recording has no derivative to scale up; it plays as silence. The
            // derivative times the gain: a positive factor keeps the largest magnitude where it
            // is, and the bound grows by the product's rounding.
            const double derivativeRms = conditioner.derivativeRms(k);
            conditioned.gain = derivativeRms == 0.0 ? 0.0 : conditioner.scaledRms(k) / derivativeRms;
            peak.recorded *= conditioned.gain;
            peak.between *= conditioned.gain * (1.0 + 4 * std::numeric_limits<double>::epsilon());
        }
        const double limit = output->limit;
        const bool atSample = !(peak.recorded <= limit);
        const bool between = !(peak.between <= limit + limit * kBoundShare);
        if (!atSample && !between)
            continue;
        const double magnitude = atSample ? peak.recorded : peak.between;
        const double at = atSample ? peak.recordedAt : peak.betweenAt;
        if (atSample) {
            qCritical().noquote() << QStringLiteral("Diap error. output=%1  fabs(samplesOriginal[i])=%2 > fabs(limit)=%3")
                                         .arg(output->channel)
                                         .arg(shortest(magnitude))
                                         .arg(shortest(limit));
        } else {
            qCritical().noquote() << QStringLiteral("Diap error. output=%1  interpolated %2 at %3 s > fabs(limit)=%4")
                                         .arg(output->channel)
                                         .arg(volts(magnitude))
                                         .arg(seconds(at))
                                         .arg(shortest(limit));
        }
        refused << QLatin1String(assignment.name);
        lines << refusalLine(*output, magnitude, at, atSample);
    }
    if (refused.isEmpty())
        return std::nullopt;
    return signalFailure(SynthError::Kind::OutOfRange,
                         tr("COMTRADE: Значения выходят за границы диапазона (%1)").arg(refused.join(QLatin1Char(',')))
                             + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

QString ComtradeSignalSource::refusalLine(const Output& output, double peak, double at, bool atSample) const
{
    const OutputSignalInfo& info = outputSignalInfo(output.signal);
    const bool current = info.shortName[0] == 'I';
    const double coefficient = mSettings.coefficient(output.signal);
    const bool divided = mSettings.outDiv(output.signal);
    const QString socket = divided ? tr("OUT%1 1:10").arg(info.output) : tr("OUT%1 1:1").arg(info.output);
    QString line = tr("%1 (канал «%2»): пик %3 В в %4 с%5, предел %6 В (%7)")
                       .arg(QLatin1String(info.shortName), output.channelName, volts(peak), seconds(at),
                            atSample ? QString() : tr(" между отсчётами"), shortest(output.limit), socket);
    // What would fit: the direct output where the divided one is too small, a smaller
    // coefficient in any case.
    QStringList fits;
    if (divided && peak <= 10.0)
        fits << tr("выход OUT%1 1:1").arg(info.output);
    if (std::isfinite(peak) && peak > 0.0 && coefficient > 0.0)
        fits << tr("коэффициент до %1 %2").arg(downTo4(coefficient * output.limit / peak), current ? tr("В/кА") : tr("В/кВ"));
    if (!fits.isEmpty())
        line += tr("; подойдёт %1").arg(fits.join(tr(" или ")));
    return line;
}

bool ComtradeSignalSource::restart()
{
    mConditioner = std::make_unique<ComtradeConditioner>(mRecording, mConditioned, false);
    return mConditioner->error().isEmpty();
}

QString ComtradeSignalSource::playFailure() const
{
    const std::lock_guard<std::mutex> lock(mFailureMutex);
    return mPlayFailure;
}

void ComtradeSignalSource::render(std::size_t, qint64 from, int count, double* master, double* slave)
{
    const std::size_t masterStride = mMasterChannels.size();
    const std::size_t slaveStride = mSlaveChannels.size();
    const TimeResampler::Range range = mResampler->inputRange(from, std::size_t(count));
    // The recording is read forwards; a stretch before what is held is read again from the start.
    if (range.first < mConditioner->base())
        restart();
    bool made = mConditioner->make(range.end);
    if (!made) {
        const std::lock_guard<std::mutex> lock(mFailureMutex);
        if (mPlayFailure.isEmpty()) {
            qCritical().noquote() << "COMTRADE data no longer reads as it was checked:" << mConditioner->error();
            mPlayFailure = ComtradeRecording::message(ComtradeRecording::Status::DataDamaged, mModules.withSlave);
        }
    }
    mInputs.clear();
    mTargets.clear();
    mStrides.clear();
    std::size_t masterIndex = 0;
    std::size_t slaveIndex = 0;
    for (const Output& output : mOutputs) {
        double* out = output.master ? master + masterIndex++ : slave + slaveIndex++;
        const std::size_t stride = output.master ? masterStride : slaveStride;
        if (output.recorded < 0 || !made) {
            // Silence rather than values that were never checked.
            for (int i = 0; i < count; ++i)
                out[std::size_t(i) * stride] = 0.0;
            continue;
        }
        mInputs.push_back(mConditioner->values(std::size_t(output.recorded)));
        mTargets.push_back(out);
        mStrides.push_back(stride);
    }
    // Every recorded output of both modules in one pass: the weights of an output sample serve
    // them all, each written into its module's interleaved block.
    if (!mInputs.empty())
        mResampler->resample(mInputs.data(), mConditioner->base(), mTargets.data(), mInputs.size(), from,
                             std::size_t(count), mStrides.data());
    mConditioner->release(range.first);

    masterIndex = 0;
    slaveIndex = 0;
    for (const Output& output : mOutputs) {
        double* out = output.master ? master + masterIndex++ : slave + slaveIndex++;
        const std::size_t stride = output.master ? masterStride : slaveStride;
        if (output.invert) {
            for (int i = 0; i < count; ++i)
                out[std::size_t(i) * stride] = -out[std::size_t(i) * stride];
        }
    }
}
