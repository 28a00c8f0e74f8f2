/*
 * Splits a COMTRADE data file into samples once and serves any analog channel's scaled values from
 * that split. The constructor and part() copy the channels' multipliers and offsets; then
 * readAscii parses the rows into mRaw and mStamps, or readBinary keeps whole records as bytes that
 * are decoded on demand, while summary() holds counts only. scaleRange applies the scale and
 * leaves NaN for missing values, which analogValues has bridge() fill. The first bad row sets
 * mError; the sample count is then 0 and the value readers return false.
 */
#include "comtrade/comtradedata.h"

#include "comtrade/comtradeanalogchannel.h"

#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// NaN survives multiplier × raw + offset, so a missing value can still be recognised after
// scaling. Test for it with std::isnan; it compares unequal even to itself.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
// The widest field an ASCII row can reasonably hold, padding included; and the largest data
// file read at all (a QByteArray holds less than 2 GiB).
constexpr qint64 kAsciiFieldBytes = 64;
constexpr qint64 kMaxDataBytes = qint64(1) << 30;
// Blank lines, a byte-order mark or end-of-file padding an ASCII file may add to its rows.
constexpr qint64 kAsciiSlackBytes = 64 * 1024;
constexpr char kSub = 0x1A;

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// A number beyond the double range: infinite with a positive exponent, zero with a negative.
double outOfRange(const char* begin, const char* end)
{
    // Goes by the text, since std::from_chars leaves the value untouched when it is out of range:
    // "-1e400" gives minus infinity and "1e-400" gives 0.
    const bool negative = *begin == '-';
    const char* e = begin;
    while (e < end && *e != 'e' && *e != 'E')
        ++e;
    const bool tiny = e + 1 < end && e[1] == '-';
    if (tiny)
        return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// The field [begin, end) as a number in the C locale, padding around it ignored; NaN for an
// empty field. False for text that is no number.
bool parseNumber(const char* begin, const char* end, double* value)
{
    while (begin < end && isBlankByte(*begin))
        ++begin;
    while (end > begin && isBlankByte(end[-1]))
        --end;
    if (begin == end) {
        *value = kMissing;
        return true;
    }
    // std::from_chars takes no plus sign.
    const char* start = *begin == '+' ? begin + 1 : begin;
    // Refuses doubled signs such as "++5" and "+-5". The second needs its own test: with the plus
    // skipped, the rest would be read as a valid -5.
    if (start < end && (*start == '+' || (*begin == '+' && *start == '-')))
        return false;
    // Parsing stops at the first character that does not fit, so "12abc" ends short of end and is
    // refused as a whole.
    const std::from_chars_result result = std::from_chars(start, end, *value);
    if (result.ptr != end)
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        *value = outOfRange(start, end);
        return true;
    }
    // Also turns away a lone "+": nothing is left to parse, so ptr equals end, but ec reports an
    // invalid argument.
    return result.ec == std::errc();
}

// Reads the field that starts at p up to its comma or line end, where it leaves p. Most
// recorders write integers: they are read in the same pass, and anything else goes to the
// general parser.
inline bool readField(const char*& p, const char* end, double* value)
{
    const char* start = p;
    while (p < end && isBlankByte(*p))
        ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char* digits = p;
    qint64 whole = 0;
    // Fifteen digits fit both qint64 and a double exactly. At a sixteenth digit the loop stops in
    // the middle of the number, the test below finds no field end, and the general parser reads
    // the field. The unsigned cast makes characters below '0' huge, so one comparison covers both
    // bounds.
    while (p < end && p - digits < 15 && static_cast<unsigned>(*p - '0') < 10) {
        whole = whole * 10 + (*p - '0');
        ++p;
    }
    const char* afterDigits = p;
    while (p < end && isBlankByte(*p))
        ++p;
    // The sign is applied after the conversion to double, so "-0" stays -0.0 as in the general
    // parser. An empty field has no digits and goes on to parseNumber, which makes it NaN.
    if (afterDigits > digits && (p == end || *p == ',' || isLineEnd(*p))) {
        *value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
        return true;
    }
    // No need to go back: what was passed so far is blanks, a sign and digits, never a comma or
    // line end. p thus ends on the field's end even when the text is no number, and the caller can
    // go on from there.
    while (p < end && *p != ',' && !isLineEnd(*p))
        ++p;
    return parseNumber(start, p, value);
}

// 1-based number of the line that holds `at`, counting every line end of the text before it.
int lineNumberAt(const char* begin, const char* at)
{
    int line = 1;
    for (const char* p = begin; p < at; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == at || p[1] != '\n')))
            ++line;
    }
    return line;
}

} // namespace

// Each record starts with 8 bytes, the sample number and the time stamp, and packs digital
// channels 16 to a word, rounded up. BINARY with 6 analog and 20 digital channels takes 8 + 12 + 4
// = 24 bytes.
int ComtradeData::recordSize(ComtradeRecord::Format format, int analogCount, int digitalCount)
{
    const int digitalWords = (digitalCount + 15) / 16;
    switch (format) {
    case ComtradeRecord::BINARY:
        return 8 + 2 * analogCount + 2 * digitalWords;
    case ComtradeRecord::BINARY32:
    case ComtradeRecord::FLOAT32:
        return 8 + 4 * analogCount + 2 * digitalWords;
    case ComtradeRecord::ASCII:
    case ComtradeRecord::Unknown:
        break;
    }
    return 0;
}

// An upper bound for ASCII, where widths vary, and exact for binary layouts. With 4 analog and 8
// digital channels an ASCII row is allowed 14 × 64 = 896 bytes, so 1000 samples need at most
// 896000 + 65536 bytes.
qint64 ComtradeData::neededBytes(const ComtradeRecord& record)
{
    const qint64 stated = record.statedSampleCount();
    if (stated < 0)
        return std::numeric_limits<qint64>::max();
    const qint64 perSample = record.format() == ComtradeRecord::ASCII
        ? (2 + qint64(record.analogCount()) + record.digitalCount()) * kAsciiFieldBytes
        : recordSize(record.format(), record.analogCount(), record.digitalCount());
    const qint64 slack = record.format() == ComtradeRecord::ASCII ? kAsciiSlackBytes : 0;
    // Counts and sizes are far below the 64-bit range: no product can overflow.
    return stated * perSample + slack;
}

// Without a stated count neededBytes is unbounded and the fixed cap of 1 GiB decides.
qint64 ComtradeData::readLimit(const ComtradeRecord& record)
{
    return qMin(kMaxDataBytes, neededBytes(record));
}

ComtradeData::ComtradeData(const ComtradeRecord& record, const QByteArray& bytes)
    : mFormat(record.format()), mStatedCount(record.statedSampleCount())
{
    // One entry per analog channel, in record order. mScales.size() is later the row width of
    // mRaw, so it must equal the analogCount that readAscii lays the rows out with.
    for (const ComtradeAnalogChannel* channel : record.analogChannels())
        mScales.push_back({channel->multiplier(), channel->offset()});
    if (mFormat == ComtradeRecord::ASCII)
        readAscii(bytes, record.analogCount());
    else
        readBinary(bytes, record.analogCount(), record.digitalCount());
    checkWhole(record);
}

ComtradeData ComtradeData::part(const ComtradeRecord& record, const QByteArray& bytes, qint64 maxSamples, int lineOffset)
{
    ComtradeData data;
    data.mFormat = record.format();
    // The caller's maximum takes the place of the stated count, so the readers stop there without
    // knowing that they see only a stretch.
    data.mStatedCount = maxSamples;
    data.mLineOffset = lineOffset;
    for (const ComtradeAnalogChannel* channel : record.analogChannels())
        data.mScales.push_back({channel->multiplier(), channel->offset()});
    if (data.mFormat == ComtradeRecord::ASCII)
        data.readAscii(bytes, record.analogCount());
    else
        data.readBinary(bytes, record.analogCount(), record.digitalCount());
    // Rows or records read before an error are hidden as well, so a stretch is usable whole or not
    // at all.
    if (!data.mError.isEmpty())
        data.mSampleCount = 0;
    return data;
}

ComtradeData ComtradeData::summary(const ComtradeRecord& record, int sampleCount, std::vector<int> missing)
{
    ComtradeData data;
    data.mFormat = record.format();
    data.mStatedCount = record.statedSampleCount();
    for (const ComtradeAnalogChannel* channel : record.analogChannels())
        data.mScales.push_back({channel->multiplier(), channel->offset()});
    // The count must be set before checkWhole, which judges the file by it.
    data.mSampleCount = sampleCount;
    data.mSummary = true;
    data.mMissing = std::move(missing);
    data.checkWhole(record);
    return data;
}

int ComtradeData::lineCount(const QByteArray& text)
{
    return lineNumberAt(text.constData(), text.constData() + text.size()) - 1;
}

void ComtradeData::checkWhole(const ComtradeRecord& record)
{
    // No samples is acceptable only when the configuration states exactly 0; an unstated count
    // (-1) still calls for at least one.
    if (mError.isEmpty() && mSampleCount == 0 && mStatedCount != 0)
        mError = QStringLiteral("the data file holds no complete sample");
    if (!mError.isEmpty()) {
        mSampleCount = 0;
        return;
    }
    mChannels.clear();
    for (const ComtradeAnalogChannel* channel : record.analogChannels())
        mChannels.push_back(QStringLiteral("%1 (%2)").arg(channel->index()).arg(channel->name()));
    // An unstated count is -1 and never triggers this. A short file only earns a warning and stays
    // usable.
    if (mStatedCount > mSampleCount) {
        qWarning().noquote() << QStringLiteral("Data file holds %1 of the %2 samples stated; the samples present are played")
                                    .arg(mSampleCount)
                                    .arg(mStatedCount);
    }
}

void ComtradeData::readAscii(const QByteArray& bytes, int analogCount)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const qint64 limit = mStatedCount < 0 ? std::numeric_limits<qint64>::max() : mStatedCount;
    const size_t columns = static_cast<size_t>(analogCount);
    // Reserved from what the file holds, never from what it claims: a row takes at least one
    // byte per field.
    const qint64 fitting = bytes.size() / (2 * (2 + qint64(analogCount))) + 1;
    // Only a reservation: the estimate takes two bytes per field, a character and its separator,
    // so 6000 bytes with 4 channels give 6000 / 12 + 1 = 501 rows. Shorter rows just make the
    // vectors grow.
    mRaw.reserve(static_cast<size_t>(qMin(limit, fitting)) * columns);
    mStamps.reserve(static_cast<size_t>(qMin(limit, fitting)));

    const char* p = begin;
    qint64 rows = 0;
    while (rows < limit) {
        // Blank lines, padding and the SUB that ends some files lie between rows.
        while (p < end && (isLineEnd(*p) || isBlankByte(*p) || *p == kSub))
            ++p;
        if (p == end)
            break;
        const char* row = p;
        // Field 0, the sample number, is not used; field 1 is the time stamp.
        while (p < end && *p != ',' && !isLineEnd(*p))
            ++p;
        int fields = 1;
        // From here on p stands on a comma whenever lineEnded is false, which is why each
        // following field begins with a ++p.
        bool lineEnded = p == end || isLineEnd(*p);
        double stamp = kMissing;
        if (!lineEnded) {
            ++p;
            // An unreadable time stamp counts as missing and does not spoil the file, unlike an
            // analog value below.
            if (!readField(p, end, &stamp))
                stamp = kMissing;
            ++fields;
            lineEnded = p == end || isLineEnd(*p);
        }
        for (int i = 0; i < analogCount; ++i) {
            // With 3 analog channels the row "7,1000,5" fails at the second value: it has 3 fields
            // and needs 5. Returning here leaves mSampleCount at 0, although earlier rows already
            // lie in mRaw.
            if (lineEnded) {
                mError = QStringLiteral("data line %1 has %2 fields; %3 analog channels need %4")
                             .arg(mLineOffset + lineNumberAt(begin, row))
                             .arg(fields)
                             .arg(analogCount)
                             .arg(analogCount + 2);
                return;
            }
            const char* valueStart = ++p;
            ++fields;
            double value = 0.0;
            if (!readField(p, end, &value)) {
                mError = QStringLiteral("data line %1, field %2: \"%3\" is not a number")
                             .arg(mLineOffset + lineNumberAt(begin, row))
                             .arg(fields)
                             .arg(QString::fromLatin1(valueStart, int(p - valueStart)).left(40));
                return;
            }
            // 99999 and 999999 are the markers of a value the recorder did not have.
            if (value == 99999.0 || value == 999999.0)
                value = kMissing;
            // Stored raw and row by row: channel i of sample s lies at s × analogCount + i, the
            // layout that rawValue and scaleRange step through.
            mRaw.push_back(value);
            lineEnded = p == end || isLineEnd(*p);
        }
        // The digital channels are not played.
        while (p < end && !isLineEnd(*p))
            ++p;
        mStamps.push_back(stamp);
        ++rows;
    }
    // Set only once all rows were read, so an early return above exposes none of them.
    mSampleCount = static_cast<int>(qMin<qint64>(rows, std::numeric_limits<int>::max()));
}

void ComtradeData::readBinary(const QByteArray& bytes, int analogCount, int digitalCount)
{
    mRecordSize = recordSize(mFormat, analogCount, digitalCount);
    // A format without a binary layout has size 0. Leaving here avoids a division by zero and
    // keeps no samples.
    if (mRecordSize <= 0)
        return;
    // The integer division drops an incomplete last record: 1000 bytes in records of 24 give 41
    // samples, and 16 bytes are left over.
    qint64 records = bytes.size() / mRecordSize;
    if (mStatedCount >= 0)
        records = qMin(records, mStatedCount);
    mSampleCount = static_cast<int>(records);
    mBytes = bytes.left(static_cast<int>(records * mRecordSize));
}

// Does not check i or s: callers must have checked both against the channels and the sample count.
double ComtradeData::rawValue(int i, int s) const
{
    if (mFormat == ComtradeRecord::ASCII)
        return mRaw[static_cast<size_t>(s) * mScales.size() + static_cast<size_t>(i)];
    // The 8 bytes skipped are the record's sample number and time stamp.
    const auto* bytes = reinterpret_cast<const uchar*>(mBytes.constData()) + qint64(s) * mRecordSize + 8;
    switch (mFormat) {
    case ComtradeRecord::BINARY: {
        const qint16 raw = qFromLittleEndian<qint16>(bytes + 2 * i);
        // The lowest 16-bit value, -32768, marks a missing sample, so it must be caught before
        // scaling makes it look like an ordinary number. BINARY32 does the same with the lowest
        // 32-bit value.
        return raw == std::numeric_limits<qint16>::min() ? kMissing : raw;
    }
    case ComtradeRecord::BINARY32: {
        const qint32 raw = qFromLittleEndian<qint32>(bytes + 4 * i);
        return raw == std::numeric_limits<qint32>::min() ? kMissing : raw;
    }
    case ComtradeRecord::FLOAT32: {
        const quint32 bits = qFromLittleEndian<quint32>(bytes + 4 * i);
        float raw = 0.0f;
        // The byte order is put right on the integer bits, which are then copied into the float
        // unchanged. A NaN in the file comes through as NaN and so counts as missing.
        std::memcpy(&raw, &bits, sizeof raw);
        return raw;
    }
    case ComtradeRecord::ASCII:
    case ComtradeRecord::Unknown:
        break;
    }
    return kMissing;
}

int ComtradeData::missingCount(int i) const
{
    // A summary answers from its stored counts. Otherwise each call scales the whole channel anew
    // just to count, so callers should keep the result.
    if (mSummary)
        return i >= 0 && static_cast<size_t>(i) < mMissing.size() ? mMissing[static_cast<size_t>(i)] : 0;
    std::vector<double> values;
    return std::max(0, scale(i, &values));
}

bool ComtradeData::scaledValues(int i, std::vector<double>* values) const
{
    return scale(i, values) >= 0;
}

int ComtradeData::scale(int i, std::vector<double>* values) const
{
    // values is left untouched on -1; callers must tell this from 0, which means that nothing is
    // missing.
    if (mSummary || !mError.isEmpty() || i < 0 || static_cast<size_t>(i) >= mScales.size())
        return -1;
    values->resize(static_cast<size_t>(mSampleCount));
    // No pointer into records or rows that are not there.
    if (mSampleCount == 0)
        return 0;
    return scaleRange(i, 0, mSampleCount, values->data());
}

int ComtradeData::scaleRange(int i, qint64 first, qint64 count, double* out) const
{
    // Like rawValue, trusts its arguments: i and the whole range must lie inside the data. With
    // multiplier 0.5 and offset -10, a raw 200 becomes 90.
    const Scale linear = mScales[static_cast<size_t>(i)];
    int missing = 0;
    if (mFormat == ComtradeRecord::ASCII) {
        const size_t columns = mScales.size();
        // Points at the channel's value in the first row wanted; each step of a full row then
        // reaches the same channel in the next sample.
        const double* raw = mRaw.data() + static_cast<size_t>(first) * columns + static_cast<size_t>(i);
        for (qint64 s = 0; s < count; ++s) {
            out[s] = linear.multiplier * raw[static_cast<size_t>(s) * columns] + linear.offset;
            missing += std::isnan(out[s]) ? 1 : 0;
        }
        return missing;
    }
    if (mFormat == ComtradeRecord::BINARY) {
        // The common layout, read without the per-value dispatch.
        const auto* bytes = reinterpret_cast<const uchar*>(mBytes.constData()) + first * mRecordSize + 8 + 2 * i;
        for (qint64 s = 0; s < count; ++s) {
            const qint16 raw = qFromLittleEndian<qint16>(bytes + s * mRecordSize);
            const bool absent = raw == std::numeric_limits<qint16>::min();
            out[s] = absent ? kMissing : linear.multiplier * raw + linear.offset;
            missing += absent ? 1 : 0;
        }
        return missing;
    }
    // BINARY32 and FLOAT32 go through rawValue. The cast to int loses nothing, since first + s
    // stays below mSampleCount, itself an int.
    for (qint64 s = 0; s < count; ++s) {
        out[s] = linear.multiplier * rawValue(i, int(first + s)) + linear.offset;
        missing += std::isnan(out[s]) ? 1 : 0;
    }
    return missing;
}

bool ComtradeData::scaledRows(int first, int count, double* out) const
{
    // Compares count with the samples left, because first + count could overflow an int.
    if (mSummary || !mError.isEmpty() || first < 0 || count < 0 || count > mSampleCount - first)
        return false;
    const size_t columns = mScales.size();
    for (int k = 0; k < count; ++k) {
        double* row = out + static_cast<size_t>(k) * columns;
        for (size_t i = 0; i < columns; ++i) {
            // As scale() works them out, so both give the same bits.
            const Scale linear = mScales[i];
            row[i] = linear.multiplier * rawValue(static_cast<int>(i), first + k) + linear.offset;
        }
    }
    return true;
}

bool ComtradeData::analogValues(int i, std::vector<double>* values) const
{
    const int missing = scale(i, values);
    if (missing < 0)
        return false;
    if (missing == 0)
        return true;
    // Names the channel from mChannels, which checkWhole fills.
    qWarning().noquote() << QStringLiteral("Analog channel %1: %2 missing values bridged from the neighbouring samples")
                                .arg(mChannels.at(static_cast<size_t>(i)))
                                .arg(missing);
    bridge(i, 0, mSampleCount, values->data());
    return true;
}

bool ComtradeData::analogValues(int i, qint64 first, qint64 count, double* values) const
{
    // Written as a subtraction so that large arguments cannot overflow; a count beyond the sample
    // count makes the right side negative and fails too.
    if (mSummary || !mError.isEmpty() || i < 0 || static_cast<size_t>(i) >= mScales.size() || first < 0 || count < 0
        || first > mSampleCount - count)
        return false;
    if (count > 0 && scaleRange(i, first, count, values) > 0)
        bridge(i, first, count, values);
    return true;
}

// Fills each gap from recorded values only, wherever the block is cut. In 2, NaN, NaN, 8 the gap
// becomes 4 and 6; the block of just the last two samples finds the 2 by searching backwards from
// its start and also gets 6.
void ComtradeData::bridge(int i, qint64 first, qint64 count, double* out) const
{
    // A value of sample s outside the block, NaN where missing.
    const auto valueAt = [this, i](qint64 s) {
        double value = kMissing;
        scaleRange(i, s, 1, &value);
        return value;
    };
    qint64 s = 0;
    while (s < count) {
        if (!std::isnan(out[s])) {
            ++s;
            continue;
        }
        qint64 next = s;
        while (next < count && std::isnan(out[next]))
            ++next;
        // The whole gap, by sample: the last sample with a value before it and the first after.
        qint64 before = first + s - 1;
        // out[s - 1] is a recorded value and never a bridged one, because the loop goes on from
        // each gap at the value that ended it.
        double beforeValue = s > 0 ? out[s - 1] : kMissing;
        // Entered only when the gap touches the block's start. It reads the stored samples, not
        // out, and leaves before at -1 if none has a value.
        while (before >= 0 && std::isnan(beforeValue)) {
            beforeValue = valueAt(before);
            if (std::isnan(beforeValue))
                --before;
        }
        qint64 after = first + next;
        double afterValue = next < count ? out[next] : kMissing;
        while (after < mSampleCount && std::isnan(afterValue)) {
            afterValue = valueAt(after);
            if (std::isnan(afterValue))
                ++after;
        }
        const bool seen = before >= 0;
        const bool ends = after < mSampleCount;
        // A gap at an end holds the nearest value; one inside is bridged by a straight line; a
        // channel with no value at all plays 0.
        const double from = seen ? beforeValue : ends ? afterValue : 0.0;
        // At least 2, since a gap of one sample or more lies between before and after; the
        // division below cannot be by zero.
        const double steps = static_cast<double>(after - before);
        for (qint64 k = s; k < next; ++k) {
            const double share = static_cast<double>(first + k - before) / steps;
            out[k] = seen && ends ? from + (afterValue - from) * share : from;
        }
        s = next;
    }
}

std::vector<double> ComtradeData::timestamps() const
{
    if (mSummary)
        return {};
    // Cut to mSampleCount because mStamps may still hold rows read before an error, when the count
    // is 0.
    if (mFormat == ComtradeRecord::ASCII)
        return std::vector<double>(mStamps.begin(), mStamps.begin() + mSampleCount);
    std::vector<double> stamps(static_cast<size_t>(mSampleCount));
    if (mSampleCount == 0)
        return stamps;
    // The time stamp is the second 32-bit word of a record, after the sample number.
    const auto* bytes = reinterpret_cast<const uchar*>(mBytes.constData()) + 4;
    for (int s = 0; s < mSampleCount; ++s) {
        const quint32 stamp = qFromLittleEndian<quint32>(bytes + qint64(s) * mRecordSize);
        // The largest 32-bit value marks a missing stamp; the others convert to double exactly.
        stamps[static_cast<size_t>(s)] = stamp == 0xFFFFFFFFu ? kMissing : static_cast<double>(stamp);
    }
    return stamps;
}
