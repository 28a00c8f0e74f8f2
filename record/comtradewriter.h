#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include "storage/regularfile.h"

#include <vector>

// Writes a COMTRADE recording in the 1999 form with BINARY data: analog channels as signed
// 16-bit values scaled by a multiplier each (offset 0, primary values), digital channels packed
// into 16-bit words, one sampling rate, the first sample at the trigger time. Text fields are
// taken as given; they must hold no comma or line break. The data goes to its file as it is
// appended, a block at a time, so the writer holds one block whatever the recording's length;
// the configuration, which counts the samples, is made once they are all appended.
class ComtradeWriter {
public:
    struct AnalogChannel {
        QByteArray name;
        QByteArray phase;
        QByteArray circuit;
        QByteArray unit;
        // The largest magnitude the channel will be given: full scale of the 16-bit values.
        double peak = 0.0;
    };

    static constexpr int kFullScale = 32767;

    ComtradeWriter(const QByteArray& station, const QByteArray& device, int lineFrequency, int rate,
                   const QDateTime& start, const std::vector<AnalogChannel>& analog,
                   const QList<QByteArray>& digital, RegularFile::Writer* data);

    // One sample: a value per analog channel (beyond full scale it is held at full scale) and
    // the digital channels' states, channel 1 in bit 0.
    void append(const double* analog, quint32 digital);
    // Hands the file what is still held; the file keeps the first failure of any write.
    void finish();

    qint64 sampleCount() const { return mSamples; }
    double multiplier(int channel) const { return mMultipliers[std::size_t(channel)]; }
    QByteArray configuration() const;

private:
    QByteArray mStation;
    QByteArray mDevice;
    int mLineFrequency;
    int mRate;
    QDateTime mStart;
    std::vector<AnalogChannel> mAnalog;
    QList<QByteArray> mDigital;
    std::vector<double> mMultipliers;
    qint64 mSamples = 0;
    RegularFile::Writer* mData;
    QByteArray mBlock;

    void handOver();
};
