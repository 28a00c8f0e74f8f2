#pragma once

#include "comtrade/comtradechannelstream.h"
#include "comtrade/lagrange.h"

#include <QString>

#include <memory>
#include <vector>

// The recorded channels of a run's outputs as the resampler reads them, made a stretch at a
// time from the recording's file: scaled to output volts and, where the sensor differentiates,
// replaced by their derivative (over kDerivativeOrder samples) times a gain. It holds the
// values from base() to made() and the few samples the derivative's windows still need, so
// its memory does not depend on the recording's length.
class ComtradeConditioner {
public:
    static constexpr int kDerivativeOrder = 10;

    struct Output {
        int position = 0;        // the analog channel of the recording
        double scale = 1.0;      // recorded value to output volts
        bool differentiate = false;
        double gain = 1.0;       // of the derivative: the recording's RMS over the derivative's
    };

    // measure: keep the RMS of each output's scaled values and of their derivative over the
    // samples made, for the gain. The recording (opened by openStreamed, status Ok) must
    // outlive it.
    ComtradeConditioner(const ComtradeRecording& recording, std::vector<Output> outputs, bool measure);

    // Makes the values of the samples before `end` (at most the recording's). False when the
    // file no longer reads as it did: error().
    bool make(qint64 end);
    // Forgets the values before `sample`.
    void release(qint64 sample);

    // Output k's values from sample base() on, made up to made().
    const double* values(std::size_t k) const { return mValues[k].data() + (mBase - mStored); }
    qint64 base() const { return mBase; }
    qint64 made() const { return mMade; }
    const QString& error() const { return mError; }
    qint64 bytesRead() const { return mStream.bytesRead(); }
    qint64 bytesWanted() const { return mStream.bytesWanted(); }

    // With measure: over the samples made, output k's scaled values and their derivative.
    double scaledRms(std::size_t k) const { return mScaledRms[k].rms(); }
    double derivativeRms(std::size_t k) const { return mDerivativeRms[k].rms(); }

private:
    const ComtradeRecording& mRecording;
    std::vector<Output> mOutputs;
    std::vector<int> mStreamIndex; // output k's channel in the stream
    ComtradeChannelStream mStream;
    SampleTimes mTimes;
    SampleDerivative mDerivative;
    bool mAnyDifferentiated = false;
    bool mMeasure;
    std::vector<std::vector<double>> mValues;
    std::vector<RunningRms> mScaledRms;
    std::vector<RunningRms> mDerivativeRms;
    qint64 mBase = 0;
    // The sample the held values begin with; those before mBase go once they are as many as the
    // rest.
    qint64 mStored = 0;
    qint64 mMade = 0;
    QString mError;
};
