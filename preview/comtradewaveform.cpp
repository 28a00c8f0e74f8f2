/*
 * Opens the COMTRADE recording afresh for each request, scales every analog channel to primary
 * values and passes its samples through a decimator, so only reduced points outlive the read.
 * Building and stretching share one static read: the first asks for the whole recording and stores
 * the outcome in the members, the second changes no member and hands its points straight back. A
 * reading without traces stands for failure and cancelling alike; only the problem text tells them
 * apart.
 */
#include "preview/comtradewaveform.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecording.h"
#include "preview/minmaxdecimator.h"

#include <algorithm>

namespace {

double primaryFactor(const ComtradeAnalogChannel& channel)
{
    // A channel recorded in secondary values with a ratio of 2000 to 5 gets 400. A zero secondary
    // would divide by zero, so it falls back to 1.
    if (channel.scaling() == ComtradeAnalogChannel::Secondary && channel.secondary() != 0.0)
        return channel.primary() / channel.secondary();
    return 1.0;
}

} // namespace

ComtradeWaveform::ComtradeWaveform(const QString& configPath) : mConfigPath(configPath)
{
}

bool ComtradeWaveform::build(int buckets, const std::atomic<bool>& cancel)
{
    Reading reading = read(mConfigPath, 0.0, -1.0, buckets, cancel);
    // Taken over even without traces: a cancelled build still replaces these three, while the
    // overview keeps its earlier points.
    mProblem = reading.problem;
    mChannels = std::move(reading.channels);
    mDuration = reading.duration;
    if (!reading.traces)
        return false;
    mOverview = std::move(*reading.traces);
    return true;
}

std::optional<std::vector<TracePoints>> ComtradeWaveform::stretch(double from, double to, int buckets,
                                                                  const std::atomic<bool>& cancel) const
{
    return read(mConfigPath, from, to, buckets, cancel).traces;
}

ComtradeWaveform::Reading ComtradeWaveform::read(const QString& configPath, double from, double to, int buckets,
                                                 const std::atomic<bool>& cancel)
{
    Reading reading;
    ComtradeRecording recording;
    const ComtradeRecording::Status status = recording.open(configPath);
    if (status != ComtradeRecording::Status::Ok) {
        reading.problem = ComtradeRecording::message(status, false);
        return reading;
    }
    const ComtradeRecord& record = *recording.record();
    const std::vector<double>& times = recording.timeAxis().times();
    reading.duration = recording.timeAxis().duration();
    for (const ComtradeAnalogChannel* channel : record.analogChannels())
        reading.channels.push_back(Channel{channel->name(), channel->unit(), primaryFactor(*channel)});
    // The later of duration and last time stamp, so samples timed past the duration are kept: 1.0
    // s and a last stamp of 1.2 give 1.2.
    if (to < from)
        to = std::max(reading.duration, times.empty() ? 0.0 : times.back());
    std::vector<TracePoints> traces;
    std::vector<double> values;
    for (int i = 0; i < record.analogCount(); ++i) {
        // Checked once per channel, so a channel under way is finished first. Leaving here drops
        // the traces already reduced.
        if (cancel.load(std::memory_order_relaxed) || !recording.data().analogValues(i, &values))
            return reading;
        const double factor = reading.channels[std::size_t(i)].primaryFactor;
        MinMaxDecimator decimator(from, to, buckets);
        // The shorter length bounds the loop, so neither vector is read past its end.
        const std::size_t count = std::min(values.size(), times.size());
        for (std::size_t s = 0; s < count; ++s)
            decimator.add(times[s], values[s] * factor);
        traces.push_back(decimator.finish());
    }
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
