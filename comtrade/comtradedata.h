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

    // A stretch of the data file that begins and ends where rows or records do, read as the
    // whole file is from there: at most maxSamples samples (< 0: no limit), line numbers in the
    // messages counted after the lineOffset lines before it. Nothing is warned, and nothing is
    // asked of the whole file (a complete sample, the stated count).
    static ComtradeData part(const ComtradeRecord& record, const QByteArray& bytes, qint64 maxSamples,
                             int lineOffset);
    // The data of a file read part by part, none of its samples held: how many there are and
    // how many values of each channel are missing; with the whole file's checks and warnings.
    static ComtradeData summary(const ComtradeRecord& record, int sampleCount, std::vector<int> missing);
    // Line ends in the text as the messages count them.
    static int lineCount(const QByteArray& text);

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
    // the value missing. False for a channel the record does not have, unusable data or a
    // summary.
    bool scaledValues(int i, std::vector<double>* values) const;
    // The same values for every analog channel at once, a stretch of samples at a time:
    // channel i of sample first + k at out[k × analogCount + i]. A writer goes through the
    // recording with one stretch's worth of memory. False for unusable data or samples beyond
    // the ones read.
    bool scaledRows(int first, int count, double* out) const;
    // The same as played: a missing value is bridged linearly from the nearest samples that
    // have one (held at the ends); a channel with no value at all plays 0.
    bool analogValues(int i, std::vector<double>* values) const;
    // Samples [first, first + count) of analog channel i as played, into `values`: the same
    // values as the whole channel gives there, a gap bridged from the nearest samples that have
    // a value inside the block or beyond it. Nothing is logged, so that a reader of many blocks
    // does not repeat itself. False for a channel the record does not have, unusable data or a
    // block beyond the samples.
    bool analogValues(int i, qint64 first, qint64 count, double* values) const;
    // Each sample's time stamp in microseconds, before the time multiplier; NaN where missing
    // (none for a summary, which holds no samples).
    std::vector<double> timestamps() const;

    // The size of one record of a binary layout in bytes; 0 for ASCII.
    static int recordSize(ComtradeRecord::Format format, int analogCount, int digitalCount);
    // The most bytes of a data file this configuration's samples need. A longer file holds
    // nothing that is played, so nothing beyond is read. Unbounded (the largest qint64) when the
    // configuration states no count.
    static qint64 neededBytes(const ComtradeRecord& record);
    // The most bytes read into memory at once (a QByteArray holds less than 2 GiB): a whole
    // read of more is refused; a stream reads any length.
    static qint64 readLimit(const ComtradeRecord& record);

private:
    struct Scale {
        double multiplier;
        double offset;
    };

    void checkWhole(const ComtradeRecord& record);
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
    int mLineOffset = 0;
    // A summary holds no samples, only its counts: the missing values per channel.
    bool mSummary = false;
    std::vector<int> mMissing;
};
