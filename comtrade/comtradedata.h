#pragma once

#include "comtrade/comtraderecord.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The data file of a recording, taken apart once in its configuration's layout: the rows of an
// ASCII file or the records of a BINARY, BINARY32 or FLOAT32 one. Any analog channel's values
// are then read from that one split. At most the stated number of samples is taken; a file
// with fewer plays the samples it holds.
class ComtradeData {
public:
    ComtradeData() = default;
    // The data file's content (of a single-file recording: its data section).
    ComtradeData(const ComtradeRecord& record, const QByteArray& bytes);

    // Why the samples cannot be played (a field that is no number, a row without the analog
    // channels, no complete sample at all); empty when they can.
    const QString& error() const { return mError; }
    bool isUsable() const { return mError.isEmpty(); }

    int sampleCount() const { return mSampleCount; }
    // The samples the configuration states; -1 when it states none.
    qint64 statedCount() const { return mStatedCount; }
    // Values of analog channel i that are no number: those the file marks missing (and, in a
    // file that scales an infinite value by 0, that product).
    int missingCount(int i) const;

    // multiplier × raw + offset of analog channel i for every sample; NaN where the file marks
    // the value missing. False for a channel the record does not have or unusable data.
    bool scaledValues(int i, std::vector<double>* values) const;
    // The same as played: a missing value is bridged linearly from the nearest samples that
    // have one (held at the ends); a channel with no value at all plays 0.
    bool analogValues(int i, std::vector<double>* values) const;
    // Samples [first, first + count) of analog channel i as played, into `values`: the same
    // values as the whole channel gives there, a gap bridged from the nearest samples that have
    // a value inside the block or beyond it. Nothing is logged, so that a reader of many blocks
    // does not repeat itself. False for a channel the record does not have, unusable data or a
    // block beyond the samples.
    bool analogValues(int i, qint64 first, qint64 count, double* values) const;
    // Each sample's time stamp in microseconds, before the time multiplier; NaN where missing.
    std::vector<double> timestamps() const;

    // The size of one record of a binary layout in bytes; 0 for ASCII.
    static int recordSize(ComtradeRecord::Format format, int analogCount, int digitalCount);
    // The most bytes of a data file this configuration's samples need. A longer file holds
    // nothing that is played, so nothing beyond is read.
    static qint64 readLimit(const ComtradeRecord& record);

private:
    struct Scale {
        double multiplier;
        double offset;
    };

    void readAscii(const QByteArray& bytes, int analogCount);
    void readBinary(const QByteArray& bytes, int analogCount, int digitalCount);
    double rawValue(int i, int s) const;
    // scaledValues, returning how many values are missing; -1 where there are no values.
    int scale(int i, std::vector<double>* values) const;
    // Samples [first, first + count) of channel i scaled into out, NaN where missing; returns
    // how many are.
    int scaleRange(int i, qint64 first, qint64 count, double* out) const;
    // Bridges the missing values of out, samples [first, first + count) of channel i, looking
    // beyond the block for the gap's ends where it reaches past it.
    void bridge(int i, qint64 first, qint64 count, double* out) const;

    ComtradeRecord::Format mFormat = ComtradeRecord::Unknown;
    QString mError;
    int mSampleCount = 0;
    qint64 mStatedCount = -1;
    std::vector<Scale> mScales;
    // "index (name)" of each analog channel, for the warnings.
    std::vector<QString> mChannels;
    // BINARY layouts: the records read.
    QByteArray mBytes;
    int mRecordSize = 0;
    // ASCII: raw values row by row (NaN where missing) and the time stamps.
    std::vector<double> mRaw;
    std::vector<double> mStamps;
};
