#pragma once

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
    TimeResampler(std::vector<double> times, double outputRate, qint64 count, int order);

    // Why these samples cannot be resampled; empty when they can.
    QString error() const;
    qint64 count() const { return mCount; }

    // Output samples from … from + count − 1 (inside count()) of each input (values at the
    // times) into the matching output, sample i at outputs[c][i · strides[c]] (stride 1 for
    // all without strides). Consecutive stretches cost no search.
    void resample(const double* const* inputs, double* const* outputs, std::size_t inputCount, qint64 from,
                  std::size_t count, const std::size_t* strides = nullptr);

private:
    // The last sample at or before output time t.
    int sampleBelow(double t) const;
    void setWindow(int start);
    // Points > 0: a window of that many samples; 0: of mPoints.
    template <int Points>
    void resampleWith(const double* const* inputs, double* const* outputs, std::size_t inputCount, qint64 from,
                      std::size_t count, const std::size_t* strides);

    std::vector<double> mTimes;
    double mRate;
    qint64 mCount;
    int mOrder;
    int mPoints;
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
