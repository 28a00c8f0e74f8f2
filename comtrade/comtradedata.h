#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class ComtradeRecord;

// The data file of a recording, taken apart once: the rows of an ASCII file or the records of
// a BINARY one. Any analog channel's values are then read from that one split.
class ComtradeData {
public:
    ComtradeData() = default;
    // The data file's whole content; the record gives the layout and the number of samples
    // (its first last-sample number).
    ComtradeData(const ComtradeRecord& record, const QByteArray& bytes);

    int sampleCount() const { return mSampleCount; }
    // Whether the file holds every sample: enough BINARY records or non-empty ASCII lines.
    // Longer files pass; what lies beyond the samples is ignored.
    bool isComplete() const { return mComplete; }

    // multiplier × raw + offset of analog channel i for every sample. False when the file is
    // incomplete or an ASCII line has no field for the channel. Text that is no number reads
    // as 0; a number too large for a double reads as infinity and is left for the range check.
    bool analogValues(int i, std::vector<double>* values) const;

    // The size of one BINARY record in bytes.
    static int binaryRecordSize(int analogCount, int digitalCount);

private:
    struct Scale {
        double multiplier;
        double offset;
    };

    bool asciiRaw(int i, std::vector<double>* raw) const;
    void binaryRaw(int i, std::vector<double>* raw) const;

    bool mBinary = false;
    int mSampleCount = 0;
    bool mComplete = false;
    std::vector<Scale> mScales;
    QByteArray mBytes;
    int mRecordSize = 0;
    QString mText;
    // Start and length of the first sampleCount lines of mText.
    std::vector<std::pair<int, int>> mLines;
};
