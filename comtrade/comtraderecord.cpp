/*
 * Parses a COMTRADE configuration, alone or as the CFG section of a combined file, into a
 * ComtradeRecord. parse() first collects the raw lines, since the encoding is detected from all of
 * them, and sets mEncoding; Reader then walks the lines in their fixed order, and text() decodes
 * the fields with that encoding. A failed step hands a ComtradeParseError up through read(), and
 * the half-filled record is destroyed. Bad time stamps or a bad time multiplier do not fail the
 * parse.
 */
#include "comtrade/comtraderecord.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradecff.h"
#include "comtrade/comtradedigitalchannel.h"
#include "comtrade/comtradefields.h"
#include "comtrade/comtradelinereader.h"

#include <QDateTime>
#include <QIODevice>
#include <QRegularExpression>
#include <QtDebug>

#include <cmath>
#include <optional>

using namespace ComtradeFields;

namespace {

// A time stamp "dd/mm/yyyy,hh:mm:ss.ffffff" (the 1991 form: "mm/dd/yy"), cut to milliseconds.
// Date and time are read without a time zone, so that a daylight-saving change between the
// two stamps cannot shift the offset.
QDateTime readTimestamp(const QByteArray& line)
{
    // The back reference demands the same separator twice, so "01/02-2020" does not match. The
    // fraction may be absent; its group is then empty.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{1,2})([/\\-.])(\\d{1,2})\\2(\\d{2}|\\d{4})\\s*,\\s*(\\d{1,2}):(\\d{1,2}):(\\d{1,2})(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(trimmed(line)));
    if (!match.hasMatch())
        return QDateTime();
    const int first = match.captured(1).toInt();
    const int second = match.captured(3).toInt();
    const QString yearText = match.captured(4);
    int year = yearText.toInt();
    // Pads or cuts without rounding: "5" becomes 500 ms, "123456" 123 ms, and a missing fraction 0
    // ms.
    const QString fraction = match.captured(8).left(3).leftJustified(3, QLatin1Char('0'));
    const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt(),
                     fraction.toInt());
    QDate date;
    if (yearText.size() == 2) {
        // Two-digit years are the 1991 form, month first; a recorder that wrote the day first
        // is read so where the month first makes no date.
        year += year < 70 ? 2000 : 1900;
        // Years 70 to 99 fall in the 1900s, 00 to 69 in the 2000s. "13/02/98" has no month 13, so
        // the swapped try gives 13 February 1998; "02/03/98" fits both orders and is taken as 3
        // February.
        date = QDate(year, first, second);
        if (!date.isValid())
            date = QDate(year, second, first);
    } else {
        // Day first, with no second try: "02/13/2020" gives an invalid stamp.
        date = QDate(year, second, first);
    }
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// A time stamp line also splits into two fields at its comma, so their number alone would not tell
// the two apart; what does is that a stamp's fields are no numbers.
bool looksLikeRateLine(const QByteArray& line)
{
    const QList<QByteArray> f = split(line, 2);
    double samp = 0.0;
    qint32 endsamp = 0;
    return f.size() == 2 && toReal(f[0], &samp) && toInt(f[1], &endsamp);
}

std::optional<ComtradeRecord::Format> fileType(const QByteArray& line)
{
    const QByteArray type = trimmed(line).toUpper();
    if (type == "ASCII")
        return ComtradeRecord::ASCII;
    if (type == "BINARY")
        return ComtradeRecord::BINARY;
    if (type == "BINARY32")
        return ComtradeRecord::BINARY32;
    if (type == "FLOAT32")
        return ComtradeRecord::FLOAT32;
    return std::nullopt;
}

} // namespace

// Reads the lines of one configuration into a record, line by line in file order.
class ComtradeRecord::Reader {
public:
    enum class Limit { None, Line, Total };

    // limit: what ended the reading of the file before its end, if anything; lastLineCut: the
    // last line kept is the one that limit cut.
    Reader(ComtradeRecord& record, const QList<QByteArray>& lines, int firstLineNumber, Limit limit,
           bool lastLineCut)
        : mRecord(record), mLines(lines), mFirstLineNumber(firstLineNumber), mLimit(limit),
          mLastLineCut(lastLineCut)
    {
    }

    std::optional<ComtradeParseError> read();

private:
    // The next line; an empty one past the end, as a file that ends early gives. False when the
    // line lies where a limit stopped the reading of the file.
    bool take(QByteArray* line);
    bool atEnd() const { return mIndex >= mLines.size(); }
    // Meaningful after take(), which has already advanced mIndex: with the first line at 1 and two
    // lines taken it gives 2, the line just read.
    int lineNumber() const { return mFirstLineNumber + mIndex - 1; }
    ComtradeParseError failure(const QString& message) const { return {lineNumber(), message}; }
    ComtradeParseError limitHit() const;

    std::optional<ComtradeParseError> readCounts(qint32* analog, qint32* digital);
    std::optional<ComtradeParseError> readRates();
    std::optional<ComtradeParseError> readTimestamps();
    void readTail();

    // The record and the lines are held by reference, so both must outlive the reader.
    ComtradeRecord& mRecord;
    const QList<QByteArray>& mLines;
    int mFirstLineNumber;
    Limit mLimit;
    bool mLastLineCut;
    int mIndex = 0;
};

// mIndex advances even past the end, so an error there names the line that would have come next. A
// line cut by a limit is refused whole, since what is left of it could still read as valid fields
// with wrong values.
bool ComtradeRecord::Reader::take(QByteArray* line)
{
    const int index = mIndex++;
    if (index >= mLines.size()) {
        line->clear();
        return mLimit == Limit::None;
    }
    if (mLastLineCut && index == mLines.size() - 1)
        return false;
    *line = mLines.at(index);
    return true;
}

ComtradeParseError ComtradeRecord::Reader::limitHit() const
{
    const QString message = mLimit == Limit::Line
        ? QStringLiteral("Configuration line longer than %1 bytes").arg(kMaxLineBytes)
        : QStringLiteral("Configuration larger than %1 bytes").arg(kMaxBytes);
    qWarning().noquote() << message;
    return failure(message);
}

std::optional<ComtradeParseError> ComtradeRecord::Reader::readCounts(qint32* analog, qint32* digital)
{
    QByteArray countsLine;
    if (!take(&countsLine))
        return limitHit();
    const QList<QByteArray> counts = split(countsLine, 3);
    if (counts.size() != 3)
        return failure(refuse("Invalid config line: ", mRecord.text(countsLine)));
    qint32 total = 0;
    // An unreadable total is only logged here; the comparison with the sum below decides whether
    // the line is refused.
    if (!toInt(counts[0], &total))
        refuse("Invalid channels count: ", mRecord.text(counts[0]));
    // The type letters "A" and "D" are dropped unchecked.
    const QByteArray analogField = trimmed(counts[1]);
    const QByteArray digitalField = trimmed(counts[2]);
    // The field is trimmed first so that its last character is the letter: "12A" gives 12. qMin()
    // keeps chopped() within bounds when the field is empty.
    if (!toInt(analogField.chopped(qMin(1, analogField.size())), analog) || *analog < 0)
        return failure(refuse("Invalid analog count: ", mRecord.text(counts[1])));
    if (!toInt(digitalField.chopped(qMin(1, digitalField.size())), digital) || *digital < 0)
        return failure(refuse("Invalid digital count: ", mRecord.text(counts[2])));
    // Summed in 64 bits, as two counts near the 32-bit maximum would overflow.
    if (qint64(*analog) + *digital != total) {
        const QString message = QStringLiteral("Total count (%1) not equal to analog + digital (%2 + %3)")
                                    .arg(total)
                                    .arg(*analog)
                                    .arg(*digital);
        qWarning().noquote() << message;
        return failure(message);
    }
    return std::nullopt;
}

std::optional<ComtradeParseError> ComtradeRecord::Reader::readRates()
{
    QByteArray nratesLine;
    if (!take(&nratesLine))
        return limitHit();
    if (!toInt(nratesLine, &mRecord.mNrates))
        return failure(refuse("Invalid nrates: ", mRecord.text(nratesLine)));
    // With nrates 0 the standard still writes "0,endsamp"; recorders that leave it out go
    // straight on to the time stamps.
    const qint32 lines = mRecord.mNrates > 0 ? mRecord.mNrates : (looksLikeRateLine(mLines.value(mIndex)) ? 1 : 0);
    for (qint32 i = 0; i < lines; ++i) {
        QByteArray rateLine;
        if (!take(&rateLine))
            return limitHit();
        const QList<QByteArray> rate = split(rateLine, 2);
        if (rate.size() != 2)
            return failure(refuse("Invalid rate line: ", mRecord.text(rateLine)));
        double samp = 0.0;
        qint32 endsamp = 0;
        if (!toReal(rate[0], &samp))
            return failure(refuse("Invalid sample rate: ", mRecord.text(rate[0])));
        if (!toInt(rate[1], &endsamp))
            return failure(refuse("Invalid last sample: ", mRecord.text(rate[1])));
        // Rates are kept as read, zero and negative ones too; ratesTimeSamples() decides later
        // whether they time anything. The two lists grow together, so that one index serves both.
        mRecord.mSampleRates.push_back(samp);
        mRecord.mLastSamples.push_back(endsamp);
    }
    return std::nullopt;
}

std::optional<ComtradeParseError> ComtradeRecord::Reader::readTimestamps()
{
    QByteArray firstLine;
    QByteArray triggerLine;
    if (!take(&firstLine) || !take(&triggerLine))
        return limitHit();
    const QDateTime first = readTimestamp(firstLine);
    const QDateTime trigger = readTimestamp(triggerLine);
    // Both stamps must be valid for an offset: 10:00:00.000 and 10:00:00.250 give 250 ms. A
    // trigger before the first sample gives a negative one.
    if (first.isValid() && trigger.isValid())
        mRecord.mTriggerOffsetMs = static_cast<double>(first.msecsTo(trigger));
    else
        qWarning("Invalid timestamps, timebase will have no offset");
    qDebug().noquote() << "COMTRADE first data point" << first.toString() << "trigger point"
                       << trigger.toString();
    return std::nullopt;
}

void ComtradeRecord::Reader::readTail()
{
    // timemult, then the time code and time quality lines of the 2013 form; each may be absent,
    // and nothing after them is read.
    QByteArray line;
    // All required lines have been read by now, so neither a missing line nor a limit hit here
    // refuses the recording.
    if (atEnd() || !take(&line))
        return;
    double multiplier = 0.0;
    // A multiplier that is unreadable, zero, negative or not finite leaves the record's value as
    // it was, and the next line is still taken as the time code.
    if (toReal(line, &multiplier) && std::isfinite(multiplier) && multiplier > 0.0)
        mRecord.mTimeMultiplier = multiplier;
    if (!atEnd() && take(&line))
        mRecord.mTimeCode = mRecord.text(trimmed(line));
    if (!atEnd() && take(&line))
        mRecord.mTimeQuality = mRecord.text(trimmed(line));
}

std::optional<ComtradeParseError> ComtradeRecord::Reader::read()
{
    QByteArray line;
    if (!take(&line))
        return limitHit();
    const QList<QByteArray> identity = split(line);
    mRecord.mStationName = mRecord.text(trimmed(identity.value(0)));
    if (identity.size() > 1)
        mRecord.mRecordingDeviceId = mRecord.text(trimmed(identity.at(1)));
    if (identity.size() > 2)
        mRecord.mRevisionYear = mRecord.text(trimmed(identity.at(2)));

    qint32 analog = 0;
    qint32 digital = 0;
    if (auto error = readCounts(&analog, &digital))
        return error;

    QString message;
    for (qint32 i = 0; i < analog; ++i) {
        if (!take(&line))
            return limitHit();
        ComtradeAnalogChannel* channel = ComtradeAnalogChannel::parse(line, &mRecord, &message);
        if (!channel)
            return failure(message);
        mRecord.mAnalogChannels.append(channel);
    }
    // A count larger than the lines present ends at the first missing one: take() gives an empty
    // line, which has too few fields for a channel. Nothing is allocated ahead from the count.
    for (qint32 i = 0; i < digital; ++i) {
        if (!take(&line))
            return limitHit();
        ComtradeDigitalChannel* channel = ComtradeDigitalChannel::parse(line, &mRecord, &message);
        if (!channel)
            return failure(message);
        mRecord.mDigitalChannels.append(channel);
    }

    if (!take(&line))
        return limitHit();
    double frequency = 0.0;
    if (!toReal(line, &frequency))
        return failure(refuse("Invalid line frequency: ", mRecord.text(line)));
    // Only whole hertz are kept: "59.94" becomes 59.
    mRecord.mLineFrequency = truncated(frequency);

    if (auto error = readRates())
        return error;
    if (auto error = readTimestamps())
        return error;

    if (!take(&line))
        return limitHit();
    const std::optional<Format> format = fileType(line);
    if (!format)
        return failure(refuse("Unsupported file type: ", mRecord.text(trimmed(line))));
    mRecord.mFormat = *format;
    readTail();
    return std::nullopt;
}

ComtradeRecord::ComtradeRecord(QObject* parent) : QObject(parent)
{
}

ComtradeParseResult ComtradeRecord::parse(QIODevice* device, std::optional<ComtradeEncoding> encoding)
{
    ComtradeLineReader reader(device, kMaxLineBytes, kMaxBytes);
    std::unique_ptr<ComtradeRecord> record(new ComtradeRecord(nullptr));

    // A single-file recording holds its configuration in its CFG section: the lines up to the
    // next section's marker.
    enum class Place { Start, BeforeConfig, Config, After };
    Place place = Place::Start;
    bool byteOrderMark = false;
    int firstLineNumber = 1;
    QList<QByteArray> lines;
    QByteArray line;
    // Stops at the first marker after the CFG section, so the sections behind it are not read as
    // configuration lines.
    while (place != Place::After && reader.next(&line)) {
        // The mark has to go before the line is tested for a section marker or kept, or it would
        // count as part of the first line's text.
        if (reader.lineNumber() == 1 && line.startsWith(ComtradeText::kUtf8Bom)) {
            byteOrderMark = true;
            line.remove(0, 3);
        }
        const ComtradeCff::Section section = ComtradeCff::marker(line).section;
        switch (place) {
        // The first line settles the kind of file: without a marker it is already configuration,
        // and markers in later lines are then ignored.
        case Place::Start:
            if (section == ComtradeCff::Section::None) {
                place = Place::Config;
                lines.append(line);
                break;
            }
            record->mCombined = true;
            Q_FALLTHROUGH();
        case Place::BeforeConfig:
            place = section == ComtradeCff::Section::Cfg ? Place::Config : Place::BeforeConfig;
            firstLineNumber = reader.lineNumber() + 1;
            break;
        case Place::Config:
            if (record->mCombined && section != ComtradeCff::Section::None)
                place = Place::After;
            else
                lines.append(line);
            break;
        case Place::After:
            break;
        }
    }

    // A limit only matters where it cut the configuration itself.
    Reader::Limit limit = Reader::Limit::None;
    if (place != Place::After && reader.lineTooLong())
        limit = Reader::Limit::Line;
    else if (place != Place::After && reader.totalTooLong())
        limit = Reader::Limit::Total;
    const bool lastLineCut = limit == Reader::Limit::Line && place == Place::Config;
    // Has to be set before configReader.read(), which decodes names and error texts through
    // text(). An encoding given by the caller wins over detection.
    record->mEncoding = encoding ? *encoding : ComtradeText::detect(lines, byteOrderMark);
    Reader configReader(*record, lines, firstLineNumber, limit, lastLineCut);
    if (const std::optional<ComtradeParseError> error = configReader.read())
        return *error;
    return ComtradeParseResult(std::move(record));
}

QString ComtradeRecord::text(const QByteArray& bytes) const
{
    return ComtradeText::decode(bytes, mEncoding);
}

const ComtradeAnalogChannel* ComtradeRecord::analogChannel(int i) const
{
    return i >= 0 && i < mAnalogChannels.size() ? mAnalogChannels.at(i) : nullptr;
}

const ComtradeDigitalChannel* ComtradeRecord::digitalChannel(int i) const
{
    return i >= 0 && i < mDigitalChannels.size() ? mDigitalChannels.at(i) : nullptr;
}

double ComtradeRecord::sampleRate(int i) const
{
    return i >= 0 && i < ratesCount() ? mSampleRates[static_cast<size_t>(i)] : 0.0;
}

qint32 ComtradeRecord::lastSample(int i) const
{
    return i >= 0 && i < ratesCount() ? mLastSamples[static_cast<size_t>(i)] : 0;
}

// -1 means that there is no rate line at all, as distinct from a stated 0. Negative values count
// as 0 and the largest wins: 1000 and 3000 give 3000.
qint64 ComtradeRecord::statedSampleCount() const
{
    qint64 count = -1;
    for (qint32 last : mLastSamples)
        count = qMax<qint64>(count, qMax(0, last));
    return count;
}

// All or nothing: one unusable rate among several and the rates time no sample. A rate line read
// with nrates 0 does not count, even if its rate is positive.
bool ComtradeRecord::ratesTimeSamples() const
{
    if (mSampleRates.empty())
        return false;
    if (mNrates <= 0)
        return false;
    for (double rate : mSampleRates) {
        if (!std::isfinite(rate) || rate <= 0.0)
            return false;
    }
    return true;
}

QString ComtradeParseError::text() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(message) : message;
}
