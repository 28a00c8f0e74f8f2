/*
 * Reads the recording part by part and turns each part into played values for the chosen channels.
 * fill() calls readPart() until the slowest channel is known far enough; readPart() appends the
 * scaled values and hands each finished run of NaN values to bridge(). The channels share one
 * window: values are stored from mStored, offered from mFirst and read up to mRead. A pointer from
 * values() must be fetched again after fill() or release(), since both can move the storage.
 */
#include "comtrade/comtradechannelstream.h"

#include <algorithm>
#include <cmath>

ComtradeChannelStream::ComtradeChannelStream(const ComtradeRecording& recording, std::vector<int> positions)
    : mRecording(recording),
      mReader(std::make_unique<ComtradeRecording::PartReader>(recording)),
      mCount(recording.sampleCount())
{
    for (int position : positions) {
        Channel channel;
        channel.position = position;
        channel.silent = recording.data().missingCount(position) >= mCount;
        mChannels.push_back(std::move(channel));
    }
}

ComtradeChannelStream::~ComtradeChannelStream() = default;

qint64 ComtradeChannelStream::ready() const
{
    // Starting from mCount, a stream without channels counts as ready to the end, and fill() reads
    // nothing for it.
    qint64 ready = mCount;
    for (const Channel& channel : mChannels)
        ready = std::min(ready, channel.known);
    return ready;
}

const double* ComtradeChannelStream::values(int k) const
{
    return mChannels[std::size_t(k)].values.data() + (mFirst - mStored);
}

qint64 ComtradeChannelStream::bytesRead() const
{
    return mReader->bytesRead();
}

qint64 ComtradeChannelStream::bytesWanted() const
{
    return mReader->bytesWanted();
}

bool ComtradeChannelStream::fill(qint64 end)
{
    end = std::min(end, mCount);
    while (ready() < end) {
        if (!readPart())
            return false;
    }
    return true;
}

void ComtradeChannelStream::release(qint64 sample)
{
    sample = std::min(sample, mRead);
    // A gap still to be bridged keeps its place: its values are written once its end is read.
    for (const Channel& channel : mChannels) {
        if (channel.gapStart >= 0)
            sample = std::min(sample, channel.gapStart);
    }
    if (sample <= mFirst)
        return;
    mFirst = sample;
    // With 1000 samples stored from 0 on, a release at 400 erases nothing, as 400 < 600, while one
    // at 500 moves the remaining 500 to the front.
    if (mFirst - mStored < mRead - mFirst)
        return;
    for (Channel& channel : mChannels)
        channel.values.erase(channel.values.begin(), channel.values.begin() + std::ptrdiff_t(mFirst - mStored));
    mStored = mFirst;
}

bool ComtradeChannelStream::readPart()
{
    ComtradeData part;
    qint64 first = 0;
    if (!mReader->next(&part, &first)) {
        mError = mReader->error().isEmpty() ? QStringLiteral("%1: the data ends after %2 of %3 samples")
                                                  .arg(mRecording.dataPath())
                                                  .arg(mRead)
                                                  .arg(mCount)
                                            : mReader->error();
        return false;
    }
    const qint64 count = std::min<qint64>(part.sampleCount(), mCount - mRead);
    // Parts must join without a hole or overlap, because at() finds a sample by its distance from
    // mStored.
    if (first != mRead || count <= 0) {
        mError = QStringLiteral("%1: the samples no longer read as they did").arg(mRecording.dataPath());
        return false;
    }
    const qint64 end = mRead + count;
    for (Channel& channel : mChannels) {
        if (channel.silent) {
            channel.values.insert(channel.values.end(), std::size_t(count), 0.0);
            channel.known = end;
            continue;
        }
        if (!part.scaledValues(channel.position, &mScratch)) {
            mError = part.error();
            return false;
        }
        channel.values.insert(channel.values.end(), mScratch.begin(), mScratch.begin() + std::ptrdiff_t(count));
        for (qint64 s = mRead; s < end; ++s) {
            if (std::isnan(at(channel, s))) {
                // An open gap leaves known where it was, which holds back ready() and so keeps
                // fill() reading until the gap is bridged.
                if (channel.gapStart < 0)
                    channel.gapStart = s;
                continue;
            }
            if (channel.gapStart >= 0)
                bridge(channel, s, false);
            channel.lastSample = s;
            channel.lastValue = at(channel, s);
            channel.known = s + 1;
        }
        // No value can follow the last sample, so a gap still open here is filled with the last
        // value seen.
        if (end == mCount && channel.gapStart >= 0)
            bridge(channel, mCount, true);
    }
    mRead = end;
    return true;
}

void ComtradeChannelStream::bridge(Channel& channel, qint64 after, bool atEnd)
{
    // As the whole channel does: a gap at an end holds the nearest value, one inside is
    // bridged by a straight line from sample to sample.
    const qint64 before = channel.lastSample;
    const bool seen = before >= 0;
    const bool ends = !atEnd;
    const double afterValue = ends ? at(channel, after) : 0.0;
    const double from = seen ? channel.lastValue : ends ? afterValue : 0.0;
    // Without an earlier value, before is -1, so steps stays above zero. With sample 9 at 2.0 and
    // sample 12 at 8.0, steps is 3 and samples 10 and 11 become 4.0 and 6.0.
    const double steps = static_cast<double>(after - before);
    for (qint64 k = channel.gapStart; k < after; ++k) {
        const double share = static_cast<double>(k - before) / steps;
        at(channel, k) = seen && ends ? from + (afterValue - from) * share : from;
    }
    channel.gapStart = -1;
    channel.known = after;
}
