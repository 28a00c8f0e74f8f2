#include "comtrade/comtradedata.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecord.h"

#include <QtEndian>

#include <charconv>

namespace {

// A field written as a plain decimal number (digits, a sign, a point, an exponent) is read
// without a copy into a byte array: as the toolkit reads it, correctly rounded, but many times
// faster. Anything else, or a number beyond the double range, is left to the toolkit, whose
// answers for text that is no number, "nan", "inf" and overflows the data keeps.
bool readPlainNumber(const QChar* text, int length, double& value)
{
    constexpr int kLongest = 64;
    if (length <= 0 || length > kLongest)
        return false;
    char bytes[kLongest];
    for (int i = 0; i < length; ++i) {
        const ushort c = text[i].unicode();
        const bool exponent = c == 'e' || c == 'E';
        const bool sign = c == '-' || (c == '+' && i > 0 && (bytes[i - 1] == 'e' || bytes[i - 1] == 'E'));
        if (!((c >= '0' && c <= '9') || c == '.' || exponent || sign))
            return false;
        bytes[i] = char(c);
    }
    const std::from_chars_result result = std::from_chars(bytes, bytes + length, value);
    return result.ec == std::errc() && result.ptr == bytes + length;
}

} // namespace

ComtradeData::ComtradeData(const ComtradeRecord& record, const QByteArray& bytes)
    : mBinary(record.format() == ComtradeRecord::BINARY),
      mSampleCount(qMax(0, record.lastSample(0)))
{
    for (const ComtradeAnalogChannel* channel : record.analogChannels())
        mScales.push_back({channel->multiplier(), channel->offset()});

    if (mBinary) {
        mBytes = bytes;
        mRecordSize = binaryRecordSize(record.analogCount(), record.digitalCount());
        mComplete = qint64(mSampleCount) * mRecordSize <= mBytes.size();
        return;
    }

    // Lines end at every CR and every LF; empty lines do not count.
    mText = QString::fromUtf8(bytes);
    const QChar* data = mText.constData();
    const int size = mText.size();
    mLines.reserve(static_cast<size_t>(qMin(mSampleCount, size / 2 + 1)));
    int start = 0;
    while (start < size && static_cast<int>(mLines.size()) < mSampleCount) {
        int end = start;
        while (end < size && data[end] != QLatin1Char('\n') && data[end] != QLatin1Char('\r'))
            ++end;
        if (end > start)
            mLines.emplace_back(start, end - start);
        start = end + 1;
    }
    mComplete = static_cast<int>(mLines.size()) == mSampleCount;
}

int ComtradeData::binaryRecordSize(int analogCount, int digitalCount)
{
    return 2 * (4 + analogCount + (digitalCount + 15) / 16);
}

bool ComtradeData::analogValues(int i, std::vector<double>* values) const
{
    if (!mComplete || i < 0 || i >= static_cast<int>(mScales.size()))
        return false;
    if (mBinary)
        binaryRaw(i, values);
    else if (!asciiRaw(i, values))
        return false;
    const Scale scale = mScales[static_cast<size_t>(i)];
    for (double& v : *values)
        v = scale.multiplier * v + scale.offset;
    return true;
}

void ComtradeData::binaryRaw(int i, std::vector<double>* raw) const
{
    raw->resize(static_cast<size_t>(mSampleCount));
    const uchar* bytes = reinterpret_cast<const uchar*>(mBytes.constData()) + 8 + 2 * i;
    for (int s = 0; s < mSampleCount; ++s)
        (*raw)[static_cast<size_t>(s)] = qFromLittleEndian<qint16>(bytes + qint64(s) * mRecordSize);
}

bool ComtradeData::asciiRaw(int i, std::vector<double>* raw) const
{
    raw->resize(static_cast<size_t>(mSampleCount));
    const QChar* data = mText.constData();
    const int field = 2 + i;
    for (int s = 0; s < mSampleCount; ++s) {
        const std::pair<int, int> line = mLines[static_cast<size_t>(s)];
        const int end = line.first + line.second;
        int begin = line.first;
        for (int f = 0; f < field; ++f) {
            while (begin < end && data[begin] != QLatin1Char(','))
                ++begin;
            if (begin == end)
                return false;
            ++begin;
        }
        int stop = begin;
        while (stop < end && data[stop] != QLatin1Char(','))
            ++stop;
        double value = 0.0;
        if (!readPlainNumber(data + begin, stop - begin, value))
            value = QStringRef(&mText, begin, stop - begin).toDouble();
        (*raw)[static_cast<size_t>(s)] = value;
    }
    return true;
}
