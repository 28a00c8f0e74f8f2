/*
 * Reduces a recording's analog channels to min/max traces that a picture can draw. Both the
 * whole-recording build and the later stretches go through one guarded read, which opens the
 * recording afresh, checks its memory need, then feeds each channel's scaled samples to a
 * decimator of its own. The build keeps the result and the encoding it settled on; a stretch
 * changes no member and hands its traces straight back. Missing traces are the common sign of a
 * problem or a cancel.
 */
#include "preview/comtradewaveform.h"

#include "preview/minmaxdecimator.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <new>

namespace {

// The samples a stretch reads at a time: its memory, whatever the recording's length.
constexpr qint64 kStretchBlock = 64 * 1024;

// Rounds up, so 1.5 MiB gives 2 and a need one byte over a limit of 2048 MiB reads as 2049, not as
// the limit itself.
QString mebibytes(qint64 bytes)
{
    return QString::number((bytes + (qint64(1) << 20) - 1) >> 20);
}

} // namespace

ComtradeWaveform::ComtradeWaveform(const QString& configPath, qint64 memoryLimit,
                                   std::optional<ComtradeEncoding> encoding, const QStringList& chosen)
    : mConfigPath(configPath), mMemoryLimit(memoryLimit), mEncoding(encoding), mChosen(chosen)
{
}

bool ComtradeWaveform::build(int buckets, const std::atomic<bool>& cancel)
{
    Reading reading = guardedRead(0.0, -1.0, buckets, cancel);
    mOutcome = reading.outcome;
    mProblem = reading.problem;
    mChannels = std::move(reading.channels);
    mTimeOddities = std::move(reading.timeOddities);
    // A stretch reads the names as the whole was read.
    if (reading.encoding)
        mEncoding = reading.encoding;
    mDuration = reading.duration;
    if (!reading.traces)
        return false;
    mOverview = std::move(*reading.traces);
    return true;
}

std::optional<std::vector<TracePoints>> ComtradeWaveform::stretch(double from, double to, int buckets,
                                                                  const std::atomic<bool>& cancel) const
{
    return guardedRead(from, to, buckets, cancel).traces;
}

ComtradeWaveform::Reading ComtradeWaveform::guardedRead(double from, double to, int buckets,
                                                        const std::atomic<bool>& cancel) const
{
    // The preview's thread is no place for an exception to end: it would end the program.
    Reading failed;
    // The outcome stays Ok because an exception is no finding about the recording; the problem
    // text and the missing traces alone tell of the failure.
    failed.outcome = ComtradeRecording::Outcome{ComtradeRecording::Status::Ok, QString()};
    try {
        return read(from, to, buckets, cancel);
    } catch (const std::bad_alloc&) {
        failed.problem = QCoreApplication::translate("ComtradeWaveform", "Недостаточно памяти для просмотра записи");
    } catch (const std::exception& e) {
        failed.problem = QCoreApplication::translate("ComtradeWaveform", "Просмотр записи не удался: %1")
                             .arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failed.problem = QCoreApplication::translate("ComtradeWaveform", "Просмотр записи не удался");
    }
    return failed;
}

ComtradeWaveform::Reading ComtradeWaveform::read(double from, double to, int buckets,
                                                 const std::atomic<bool>& cancel) const
{
    Reading reading;
    ComtradeRecording recording;
    recording.setEncoding(mEncoding);
    if (recording.openConfiguration(mConfigPath) == ComtradeRecording::Status::Ok) {
        // Only without a known encoding are the chosen names tried. The configuration is opened a
        // second time only if another code page finds them better, since its names were already
        // decoded in the first one.
        if (!mEncoding) {
            const ComtradeEncoding finding = recording.encodingFinding(mChosen);
            if (finding != recording.record()->encoding()) {
                recording.setEncoding(finding);
                recording.openConfiguration(mConfigPath);
            }
        }
        if (recording.record())
            reading.encoding = recording.record()->encoding();
        // The need is checked between reading the configuration and opening the recording in full,
        // so an oversized one is turned away before its samples take memory. A need equal to the
        // limit still passes.
        const qint64 needed = recording.openingBytes(mConfigPath);
        if (needed > mMemoryLimit) {
            reading.outcome = recording.outcome();
            reading.problem = QCoreApplication::translate(
                                  "ComtradeWaveform", "Запись слишком велика для просмотра: ей нужно до %1 МиБ памяти, "
                                                      "просмотру отведено %2 МиБ")
                                  .arg(mebibytes(needed), mebibytes(mMemoryLimit));
            return reading;
        }
        recording.open(mConfigPath);
    }
    reading.outcome = recording.outcome();
    reading.problem = recording.message(false);
    if (!reading.outcome.ok())
        return reading;
    const std::vector<double>& times = recording.timeAxis().times();
    reading.duration = recording.timeAxis().duration();
    reading.channels = recording.analogChannels();
    const bool whole = to < from;
    if (whole) {
        reading.timeOddities = ComtradeOddities::ofTimeAxis(recording.timeAxis(), *recording.record(),
                                                            recording.data().timestamps());
        // The end passed in was only the mark for the whole recording, so the decimator needs a
        // real one: the later of the duration and the last sample's time, or the duration alone
        // when there are no samples.
        to = std::max(reading.duration, times.empty() ? 0.0 : times.back());
    }
    // A stretch reads only its own samples, block by block.
    const qint64 first = whole ? 0 : std::lower_bound(times.begin(), times.end(), from) - times.begin();
    // Both bounds are binary searches and rely on ascending times. With samples at 0, 1, 2 and 3
    // s, a stretch from 1 to 3 gives first = 1 and end = 3: the sample at 3 belongs to the next
    // stretch.
    const qint64 end = whole ? qint64(times.size()) : std::lower_bound(times.begin(), times.end(), to) - times.begin();
    std::vector<TracePoints> traces;
    std::vector<double> values;
    for (int i = 0; i < int(reading.channels.size()); ++i) {
        const double factor = reading.channels[std::size_t(i)].primaryFactor;
        MinMaxDecimator decimator(from, to, buckets);
        if (whole) {
            if (cancel.load(std::memory_order_relaxed) || !recording.analogValues(i, &values))
                return reading;
            const std::size_t count = std::min(values.size(), times.size());
            for (std::size_t s = 0; s < count; ++s)
                decimator.add(times[s], values[s] * factor);
        } else {
            // 150000 samples are read as blocks of 65536, 65536 and 18928. The cancel flag is
            // looked at before each block, so a long stretch stops within one block.
            for (qint64 block = first; block < end; block += kStretchBlock) {
                const qint64 count = std::min(kStretchBlock, end - block);
                values.resize(std::size_t(count));
                if (cancel.load(std::memory_order_relaxed) || !recording.analogValues(i, block, count, values.data()))
                    return reading;
                for (qint64 s = 0; s < count; ++s)
                    decimator.add(times[std::size_t(block + s)], values[std::size_t(s)] * factor);
            }
        }
        // A channel without samples in the range still adds its trace, which keeps trace i matched
        // to channel i.
        traces.push_back(decimator.finish());
    }
    // Set only after the last channel, so a cancel midway never passes off a partial list as
    // complete.
    reading.traces = std::move(traces);
    return reading;
}

std::size_t ComtradeWaveform::keptBytes() const
{
    std::size_t bytes = sizeof(*this) + mChannels.capacity() * sizeof(Channel);
    for (const TracePoints& trace : mOverview)
        bytes += (trace.times.capacity() + trace.values.capacity()) * sizeof(double);
    return bytes;
}
