#pragma once

#include "comtrade/comtraderecording.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// Analog channels of a recording opened by openStreamed(), as played (scaled, a missing value
// bridged as the whole channel bridges it), read forward from the file a stretch at a time.
// It holds the samples from the last release() to what has been read, so a reader that
// releases what it no longer needs keeps a few stretches whatever the recording's length; a
// gap of missing values is held until the value after it is read.
class ComtradeChannelStream {
public:
    // The analog channels at `positions` (in that order) of a recording with status Ok, which
    // must outlive the stream.
    ComtradeChannelStream(const ComtradeRecording& recording, std::vector<int> positions);
    ~ComtradeChannelStream();

    // Reads on until the values of every channel are known up to sample `end` (at most the
    // recording's samples). False when the data no longer reads as when it was opened: error().
    bool fill(qint64 end);
    // Forgets the samples before `sample`.
    void release(qint64 sample);

    // Channel k's values from sample first() on; those before ready() are final.
    const double* values(int k) const;
    qint64 first() const { return mFirst; }
    qint64 ready() const;
    qint64 sampleCount() const { return mCount; }
    const QString& error() const { return mError; }
    // Bytes of the data read so far and in all.
    qint64 bytesRead() const;
    qint64 bytesWanted() const;

private:
    struct Channel {
        int position;
        bool silent;                // no value at all: plays 0 throughout
        std::vector<double> values; // from sample mStored on
        qint64 known = 0;           // values before this are final
        qint64 gapStart = -1;       // the first missing value not yet bridged
        qint64 lastSample = -1;     // the last sample with a value, and that value
        double lastValue = 0.0;
    };
    bool readPart();
    void bridge(Channel& channel, qint64 to, bool atEnd);
    double& at(Channel& channel, qint64 sample) { return channel.values[std::size_t(sample - mStored)]; }

    const ComtradeRecording& mRecording;
    std::unique_ptr<ComtradeRecording::PartReader> mReader;
    std::vector<Channel> mChannels;
    qint64 mFirst = 0;
    // The sample the held values begin with: those before mFirst are dropped once they are as
    // many as the rest, so that a release does not move what is kept every time.
    qint64 mStored = 0;
    qint64 mRead = 0; // samples read from the file
    qint64 mCount = 0;
    QString mError;
    std::vector<double> mScratch;
};
