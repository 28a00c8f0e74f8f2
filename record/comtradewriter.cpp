/*
 * Turns samples into the two parts of a COMTRADE recording. The constructor fixes a multiplier per
 * analog channel from its peak; append scales with it, packs a record into mBlock and passes full
 * blocks to the data writer, which the caller owns and must keep alive. After the last append,
 * finish hands over the remainder, and configuration builds the text from the same multipliers and
 * the final sample count.
 */
#include "record/comtradewriter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

const char* const kLineEnd = "\r\n";
// The data handed to the device at a time.
constexpr int kBlockBytes = 64 * 1024;

QByteArray number(double value)
{
    // Twelve significant digits, so a multiplier of 100 / 32767 is written as 0.0030518509476.
    return QByteArray::number(value, 'g', 12);
}

// "dd/mm/yyyy,hh:mm:ss.ssssss"; the toolkit keeps milliseconds, so the last three digits are 0.
QByteArray timeStamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd/MM/yyyy,HH:mm:ss.zzz")).toLatin1() + "000";
}

void appendLittleEndian16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void appendLittleEndian32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

} // namespace

ComtradeWriter::ComtradeWriter(const QByteArray& station, const QByteArray& device, int lineFrequency, int rate,
                               const QDateTime& start, const std::vector<AnalogChannel>& analog,
                               const QList<QByteArray>& digital, RegularFile::Writer* data)
    : mStation(station), mDevice(device), mLineFrequency(lineFrequency), mRate(rate), mStart(start),
      mAnalog(analog), mDigital(digital), mData(data)
{
    mBlock.reserve(kBlockBytes);
    for (const AnalogChannel& channel : mAnalog) {
        // A channel that stays at 0 still needs a multiplier other than 0.
        const double peak = std::isfinite(channel.peak) && channel.peak > 0.0 ? channel.peak : double(kFullScale);
        // The peak maps to 32767. With a peak of 100 the multiplier is about 0.00305, and a value
        // of 25 is stored as 8192 (8191.75 rounded).
        mMultipliers.push_back(peak / kFullScale);
    }
}

void ComtradeWriter::append(const double* analog, quint32 digital)
{
    ++mSamples;
    // Sample numbers start at 1 while times start at 0: at a rate of 4800 the second record holds
    // number 2 and 208 microseconds.
    appendLittleEndian32(mBlock, quint32(mSamples));
    // Microseconds from the first sample; the field wraps after 71 minutes, and readers take
    // the times from the sampling rate.
    appendLittleEndian32(mBlock, quint32(qint64(std::llround(double(mSamples - 1) * 1e6 / mRate)) & 0xffffffff));
    for (std::size_t i = 0; i < mAnalog.size(); ++i) {
        const double scaled = std::round(analog[i] / mMultipliers[i]);
        // Infinity and NaN become 0, since clamp would let NaN through to the integer cast. The
        // lower limit is -32767, so -32768 is never written.
        const double held = std::isfinite(scaled) ? std::clamp(scaled, double(-kFullScale), double(kFullScale)) : 0.0;
        appendLittleEndian16(mBlock, quint16(qint16(held)));
    }
    // Rounds up to whole words: 1 channel takes one word, 17 take two. The states arrive in 32
    // bits, which limits the shift to two words.
    for (int word = 0; word < (mDigital.size() + 15) / 16; ++word)
        appendLittleEndian16(mBlock, quint16(digital >> (16 * word)));
    if (mBlock.size() >= kBlockBytes)
        handOver();
}

void ComtradeWriter::handOver()
{
    // The result is not looked at here; the caller learns of a failure when it commits the file.
    mData->write(mBlock);
    // Keeps the reserved memory for the next block, which clear() would release.
    mBlock.resize(0);
}

void ComtradeWriter::finish()
{
    handOver();
}

QByteArray ComtradeWriter::configuration() const
{
    QByteArray text;
    text += mStation + ',' + mDevice + ",1999" + kLineEnd;
    const int analogCount = int(mAnalog.size());
    // Ten analog channels and one digital give "11,10A,1D".
    text += QByteArray::number(analogCount + mDigital.size()) + ',' + QByteArray::number(analogCount) + "A,"
            + QByteArray::number(mDigital.size()) + 'D' + kLineEnd;
    for (int i = 0; i < analogCount; ++i) {
        const AnalogChannel& c = mAnalog[std::size_t(i)];
        // A reader gets the primary value back as the stored integer times this multiplier plus an
        // offset of 0.
        text += QByteArray::number(i + 1) + ',' + c.name + ',' + c.phase + ',' + c.circuit + ',' + c.unit + ','
                + number(mMultipliers[std::size_t(i)]) + ",0,0," + QByteArray::number(-kFullScale) + ','
                + QByteArray::number(kFullScale) + ",1,1,P" + kLineEnd;
    }
    for (int i = 0; i < mDigital.size(); ++i)
        text += QByteArray::number(i + 1) + ',' + mDigital.at(i) + ",,,0" + kLineEnd;
    text += QByteArray::number(mLineFrequency) + kLineEnd;
    text += QByteArray("1") + kLineEnd;
    // Holds the count so far, so text made before the last append would describe too few samples.
    text += QByteArray::number(mRate) + ',' + QByteArray::number(mSamples) + kLineEnd;
    text += timeStamp(mStart) + kLineEnd;
    text += timeStamp(mStart) + kLineEnd;
    text += QByteArray("BINARY") + kLineEnd;
    text += QByteArray("1") + kLineEnd;
    return text;
}
