#pragma once

#include "comtrade/sampletimes.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

// Resamples recorded channels by time onto an output rate, any stretch of the output on its own:
// output sample k plays time k / outputRate (the last sample's time past it), interpolated from
// `order` samples around it (fewer when the recording has fewer), (order + 1) / 2 − 1 of them
// before it, by their times in seconds from the first sample. A run makes its recording's output
// block by block this way, so that only the recording's own samples are held; the weights of an
// output sample serve every channel at once.
class TimeResampler {
public:
    // `start`: the recording's time (seconds from its first sample) that output sample 0 plays;
    // a chosen stretch of the recording starts there, the whole recording at 0.
    TimeResampler(std::vector<double> times, double outputRate, qint64 count, int order, double start = 0.0);
    // The same over times it does not copy, which must outlive it (a recording's time axis).
    TimeResampler(const SampleTimes& times, double outputRate, qint64 count, int order, double start = 0.0);

    // Why these samples cannot be resampled; empty when they can.
    QString error() const;
    qint64 count() const { return mCount; }

    // Output samples from … from + count − 1 (inside count()) of each input (values at the
    // times) into the matching output, sample i at outputs[c][i · strides[c]] (stride 1 for
    // all without strides). Consecutive stretches cost no search.
    void resample(const double* const* inputs, double* const* outputs, std::size_t inputCount, qint64 from,
                  std::size_t count, const std::size_t* strides = nullptr);
    // The same, the inputs holding only the samples from inputFirst on (inputs[c][0] is sample
    // inputFirst): a stream keeps no more than inputRange asks for.
    void resample(const double* const* inputs, qint64 inputFirst, double* const* outputs, std::size_t inputCount,
                  qint64 from, std::size_t count, const std::size_t* strides = nullptr);

    // The recorded samples [first, end) that output samples from … from + count − 1 are
    // interpolated from.
    struct Range {
        qint64 first = 0;
        qint64 end = 0;
    };
    Range inputRange(qint64 from, std::size_t count) const;
    // The first sample of the window that interpolates the output at recording time t (seconds
    // from the first sample), the same window resample() takes; and how many samples it holds.
    int windowStart(double t) const;
    int points() const { return mPoints; }
    // The recording time output sample k plays.
    double timeOf(qint64 k) const;

    // The last sample at or before recording time t.
    int sampleBelow(double t) const;

private:
    void setUp();
    void setWindow(int start);
    // Points > 0: a window of that many samples; 0: of mPoints.
    template <int Points>
    void resampleWith(const double* const* inputs, qint64 inputFirst, double* const* outputs, std::size_t inputCount,
                      qint64 from, std::size_t count, const std::size_t* strides);

    std::vector<double> mOwnTimes;
    SampleTimes mTimes;
    double mRate;
    qint64 mCount;
    int mOrder;
    int mPoints;
    double mStart;
    double mPeriod = 0.0;
    double mFirst = 0.0;
    double mLast = 0.0;
    // Where the previous stretch ended, so that the next one goes on from there.
    qint64 mNext = -1;
    int mBelow = 0;
    int mWindowFirst = -1;
    std::vector<double> mXs; // the window's times, from its first sample
    std::vector<double> mInverseDenominators;
    std::vector<double> mWeights;
};
