/*
 * Opens a recording in steps: the configuration is parsed, the data file found and placed at its
 * first sample, its samples taken apart and then timed, and the first step that fails leaves its
 * status and detail behind. Two routes share these steps: one reads the data into memory at once,
 * the other pulls it in stretches and keeps the counts and the time axis. The configuration must
 * have parsed before anything else works, as the paths, sizes and timing derive from it. Later
 * lookups of channels and code pages work on the parsed configuration alone.
 */
#include "comtrade/comtraderecording.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradecff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <limits>

namespace {

// The two failures are kept apart because the callers turn them into different statuses, one pair
// for the configuration and another for the data.
enum class Opened { Yes, NotRegular, NotOpened };

// Opens the file for reading where it is a regular file, with `detail` saying why not. Anything
// else is refused before it is opened: opening a FIFO blocks until someone writes, and a device
// may never end.
Opened openRegular(QFile& file, QString* detail)
{
    // A path that does not exist passes this check on purpose: open() then fails on it and
    // supplies the system's reason. A directory is refused here, like a FIFO.
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) {
        *detail = QStringLiteral("%1 is not a regular file").arg(file.fileName());
        return Opened::NotRegular;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *detail = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return Opened::NotOpened;
    }
    return Opened::Yes;
}

} // namespace

// Tries the exact name first and lists the directory only when that fails. The path returned need
// not exist; the opening that follows reports that.
QString ComtradeRecording::dataFilePath(const QString& configPath)
{
    const QFileInfo config(configPath);
    const QString configName = config.fileName();
    const int dot = configName.lastIndexOf(QLatin1Char('.'));
    // The cut keeps the dot: "fault.1.cfg" has its last dot at 7, so left(8) gives "fault.1." and
    // the result is "fault.1.dat". A name without a dot, "rec", becomes "rec.dat".
    const QString name = (dot < 0 ? configName + QLatin1Char('.') : configName.left(dot + 1))
        + QStringLiteral("dat");
    const QDir dir = config.dir();
    const QString exact = dir.filePath(name);
    if (QFileInfo::exists(exact))
        return exact;

    QString match;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A second candidate, say "R.DAT" beside "r.DAT" for "r.dat", makes the choice ambiguous.
        // The exact name, known not to exist, is returned so that opening fails instead of taking
        // whichever file is listed first.
        if (!match.isEmpty())
            return exact;
        match = entry;
    }
    return match.isEmpty() ? exact : dir.filePath(match);
}

// Stores both halves of the outcome and hands the status back, so that a caller can fail in one
// return. It leaves mParseProblem alone; openConfiguration() fills that before calling.
ComtradeRecording::Status ComtradeRecording::fail(Status status, const QString& detail)
{
    mDetail = detail;
    return mStatus = status;
}

ComtradeRecording::Status ComtradeRecording::openConfiguration(const QString& configPath)
{
    // Everything from an earlier opening goes before the first check can fail, so a failed
    // reopening never shows old samples beside a new status. Pointers obtained from record()
    // dangle from here on. mEncoding stays, being a setting for the openings that follow.
    mData = ComtradeData();
    mTimeAxis = ComtradeTimeAxis();
    mDataPath.clear();
    mRecord.reset();
    mDetail.clear();
    mParseProblem.clear();

    QFile config(configPath);
    QString detail;
    switch (openRegular(config, &detail)) {
    case Opened::NotRegular:
        return fail(Status::ConfigNotRegular, detail);
    case Opened::NotOpened:
        return fail(Status::ConfigNotFound, detail);
    case Opened::Yes:
        break;
    }
    ComtradeParseResult parsed = ComtradeRecord::parse(&config, mEncoding);
    config.close();
    if (!parsed.ok()) {
        mParseProblem = parsed.error().text();
        return fail(Status::ConfigInvalid, QStringLiteral("configuration %1").arg(mParseProblem));
    }
    // Ownership moves from the result to the recording; parsed holds a null record afterwards.
    mRecord = parsed.take();
    return mStatus = Status::Ok;
}

// Reads the data whole. The order is fixed: readData() needs the parsed record for the path and
// the size, and timeSamples() needs the sample count and stamps in mData.
ComtradeRecording::Status ComtradeRecording::open(const QString& configPath)
{
    const Status configStatus = openConfiguration(configPath);
    if (configStatus != Status::Ok)
        return configStatus;

    QByteArray bytes;
    const Status dataStatus = readData(configPath, &bytes);
    if (dataStatus != Status::Ok)
        return mStatus = dataStatus;

    mData = ComtradeData(*mRecord, bytes);
    if (!mData.isUsable())
        return fail(Status::DataDamaged, mData.error());
    return timeSamples();
}

// Rates take precedence, and the time stamps serve only when some rate cannot time the samples.
// mData must be set before the call. listTimes matters to the rate branch alone, since an axis
// made from stamps is built from their list.
ComtradeRecording::Status ComtradeRecording::timeSamples(bool listTimes)
{
    QString error;
    if (mRecord->ratesTimeSamples()) {
        mTimeAxis = ComtradeTimeAxis::fromRates(*mRecord, mData.sampleCount(), &error, listTimes);
        if (!error.isEmpty())
            return fail(Status::InvalidRate, error);
    } else {
        mTimeAxis = ComtradeTimeAxis::fromTimestamps(mData.timestamps(), mRecord->timeMultiplier(), &error);
        if (!error.isEmpty())
            return fail(Status::InvalidRate, QStringLiteral("no sample rate, and %1").arg(error));
    }
    return mStatus = Status::Ok;
}

// An upper estimate from the file's size and the record, made without opening the data file. Where
// the two allow different sample counts, the smaller is used.
qint64 ComtradeRecording::openingBytes(const QString& configPath) const
{
    if (!mRecord)
        return -1;
    const QFileInfo file(mRecord->isCombined() ? configPath : dataFilePath(configPath));
    if (!file.isFile())
        return -1;
    const qint64 bytes = qMin(file.size(), ComtradeData::readLimit(*mRecord));
    const qint64 analog = mRecord->analogCount();
    // An unstated count becomes the largest number, so that the qMin below falls back on what the
    // file's size allows.
    const qint64 stated = mRecord->statedSampleCount() < 0 ? std::numeric_limits<qint64>::max()
                                                            : mRecord->statedSampleCount();
    const qint64 recordBytes = ComtradeData::recordSize(mRecord->format(), mRecord->analogCount(), mRecord->digitalCount());
    // As ComtradeData takes them apart: a binary record is kept as read, an ASCII row as a
    // value per analog channel and a time stamp; a row takes at least two bytes a field.
    const bool ascii = mRecord->format() == ComtradeRecord::ASCII;
    // Example for ASCII with 2 analog channels and 8000 bytes: a row has at least 4 fields of 2
    // bytes, so 8000 / 8 + 1 = 1001 samples. Values then take 1001 × 3 × 8 = 24024 bytes and times
    // 5 × 1001 × 8 = 40040, which with the file's bytes makes 72064. Digital fields are left out,
    // which can only raise the estimate. The recordBytes test avoids a division by zero.
    const qint64 samples = qMin(stated, ascii || recordBytes <= 0 ? bytes / (2 * (2 + analog)) + 1 : bytes / recordBytes);
    const qint64 values = ascii ? samples * (analog + 1) * qint64(sizeof(double)) : 0;
    // The time axis, the stamps it is made from, one channel's values as played beside them (as
    // a reader of whole channels takes them), and two more for the checks of the stamps' steps.
    const qint64 times = 5 * samples * qint64(sizeof(double));
    return bytes + values + times;
}

// A first full pass that validates and counts. Samples are dropped stretch by stretch; what
// survives is the total, the missing values per channel and, where needed, the stamps.
ComtradeRecording::Status ComtradeRecording::openStreamed(const QString& configPath, bool listTimes)
{
    const Status configStatus = openConfiguration(configPath);
    if (configStatus != Status::Ok)
        return configStatus;
    {
        // This opening makes the checks, sets mDataPath, which PartReader depends on, and logs the
        // warning about surplus bytes. The block closes the file before the reader opens its own.
        // Passing false lifts the size limit of a whole read.
        QFile file;
        qint64 wanted = 0;
        const Status dataStatus = openData(configPath, file, &wanted, false);
        if (dataStatus != Status::Ok)
            return mStatus = dataStatus;
    }

    qint64 count = 0;
    std::vector<int> missing(static_cast<size_t>(mRecord->analogCount()), 0);
    std::vector<double> stamps;
    // Stamps are gathered only when the rates cannot time the samples; otherwise the vector stays
    // empty and costs nothing per sample.
    const bool stamped = !mRecord->ratesTimeSamples();
    PartReader reader(*this);
    ComtradeData part;
    qint64 first = 0;
    while (reader.next(&part, &first)) {
        count += part.sampleCount();
        for (size_t i = 0; i < missing.size(); ++i)
            missing[i] += part.missingCount(static_cast<int>(i));
        if (stamped) {
            const std::vector<double> partStamps = part.timestamps();
            stamps.insert(stamps.end(), partStamps.begin(), partStamps.end());
        }
    }
    // next() returns false both at the end and on a failure, so the error has to be looked at
    // before the counts are believed.
    if (!reader.error().isEmpty()) {
        // A stretch that does not parse damages the data; one that cannot be read loses it.
        return fail(reader.unreadable() ? Status::DataNotFound : Status::DataDamaged, reader.error());
    }
    // Counted in 64 bits and checked before the cast below, which would otherwise wrap to a wrong
    // or negative count.
    if (count > std::numeric_limits<int>::max())
        return fail(Status::TooLarge, QStringLiteral("%1 samples, more than %2").arg(count).arg(std::numeric_limits<int>::max()));
    mData = ComtradeData::summary(*mRecord, static_cast<int>(count), std::move(missing));
    if (!mData.isUsable())
        return fail(Status::DataDamaged, mData.error());
    // Only rates can go through timeSamples() here: the summary in mData has a count but no
    // stamps, so the stamped case builds its axis from the ones gathered above.
    if (!stamped)
        return timeSamples(listTimes);
    QString axisError;
    mTimeAxis = ComtradeTimeAxis::fromTimestamps(stamps, mRecord->timeMultiplier(), &axisError);
    if (!axisError.isEmpty())
        return fail(Status::InvalidRate, QStringLiteral("no sample rate, and %1").arg(axisError));
    return mStatus = Status::Ok;
}

// Parts reach the visitor before the verdict is known, so a caller has to discard what it gathered
// when this returns false.
bool ComtradeRecording::forEachPart(const PartVisitor& visit) const
{
    if (!mRecord || mDataPath.isEmpty())
        return false;
    // The checks were made by openStreamed(); a file that no longer reads as it did then fails
    // here, where its samples do not parse or do not come to the same count.
    PartReader reader(*this);
    // One object is refilled for each stretch, so the reference a visitor gets is good only during
    // its call.
    ComtradeData part;
    qint64 first = 0;
    qint64 samples = 0;
    while (reader.next(&part, &first)) {
        samples += part.sampleCount();
        visit(part, first);
    }
    return reader.error().isEmpty() && samples == mData.sampleCount();
}

// A failure to open is kept in mError with mDone set, so the first next() returns false and the
// caller finds the reason in error().
ComtradeRecording::PartReader::PartReader(const ComtradeRecording& recording)
    : mRecording(recording), mFile(std::make_unique<QFile>())
{
    if (!recording.mRecord || recording.mDataPath.isEmpty()) {
        mError = QStringLiteral("no recording to read");
        mDone = true;
        return;
    }
    const DataPlace place = recording.placeData(*mFile, false);
    if (place.status != Status::Ok) {
        mError = place.detail;
        mUnreadable = true;
        mDone = true;
        return;
    }
    // mWanted stays as the total while mLeft counts down; their difference is the progress.
    mWanted = mLeft = place.wanted;
}

// Defined here because the header only declares QFile, and destroying the unique_ptr needs the
// complete type.
ComtradeRecording::PartReader::~PartReader() = default;

// Each round reads a step, puts the carried bytes in front, cuts at a row or record boundary and
// parses what is complete. It goes on until a stretch yields samples, the stated count is reached
// or the bytes run out.
bool ComtradeRecording::PartReader::next(ComtradeData* part, qint64* firstSample)
{
    // A stretch is about this long; an ASCII one is cut after its last line end and the rest
    // carried to the next. A line longer than a stretch makes the stretch longer.
    constexpr qint64 kStretchBytes = 4 << 20;
    const ComtradeRecord& record = *mRecording.mRecord;
    const qint64 stated = record.statedSampleCount();
    const bool ascii = record.format() == ComtradeRecord::ASCII;
    const qint64 recordBytes = ComtradeData::recordSize(record.format(), record.analogCount(), record.digitalCount());
    while (!mDone && (mLeft > 0 || !mCarried.isEmpty()) && (stated < 0 || mSamples < stated)) {
        qint64 step = qMin(mLeft, kStretchBytes);
        // Binary steps are whole records: with 12 bytes each, 4194304 / 12 gives 349525 records,
        // or 4194300 bytes. The qMax keeps at least one record when a single one exceeds the
        // stretch.
        if (!ascii && recordBytes > 0)
            step = qMin(mLeft, qMax<qint64>(1, kStretchBytes / recordBytes) * recordBytes);
        const QByteArray read = mFile->read(step);
        // The size was fixed when the file was opened, so fewer bytes mean that it shrank or
        // failed, not that the recording ended.
        if (read.size() != step) {
            mError = QStringLiteral("%1: %2").arg(mRecording.mDataPath, mFile->errorString());
            mUnreadable = true;
            mDone = true;
            return false;
        }
        mLeft -= step;
        QByteArray bytes = mCarried + read;
        mCarried.clear();
        // With more to come, "1,0,5\n2,100,7\n3,2" is parsed up to the second line end and "3,2"
        // waits for its rest. The last stretch is not cut, as its final row may lack a line end.
        if (ascii && mLeft > 0) {
            const int end = bytes.lastIndexOf('\n');
            if (end < 0) {
                mCarried = bytes;
                continue;
            }
            mCarried = bytes.mid(end + 1);
            bytes.truncate(end + 1);
        } else if (!ascii && recordBytes > 0) {
            // Rounds down to whole records: 30 bytes at 12 a record give 24 to parse and 6 to
            // carry.
            const qint64 whole = bytes.size() / recordBytes * recordBytes;
            if (mLeft > 0)
                mCarried = bytes.mid(static_cast<int>(whole));
            bytes.truncate(static_cast<int>(whole));
        }
        *part = ComtradeData::part(record, bytes, stated < 0 ? -1 : stated - mSamples, mLines);
        if (!part->isUsable()) {
            mError = part->error();
            mDone = true;
            return false;
        }
        // Taken before the count grows: after a first stretch of 1000 samples, the second starts
        // at index 1000.
        const qint64 first = mSamples;
        mSamples += part->sampleCount();
        // Added after parsing, so that each stretch is parsed with the number of lines that came
        // before it.
        if (ascii)
            mLines += ComtradeData::lineCount(bytes);
        if (!ascii && mLeft == 0)
            mDone = true;
        // A stretch without samples is passed over, so that a false return can mean the end or a
        // failure and nothing else.
        if (part->sampleCount() > 0) {
            *firstSample = first;
            return true;
        }
    }
    mDone = true;
    return false;
}

ComtradeRecording::Status ComtradeRecording::readData(const QString& configPath, QByteArray* bytes)
{
    QFile file;
    qint64 wanted = 0;
    const Status opened = openData(configPath, file, &wanted, true);
    if (opened != Status::Ok)
        return opened;
    *bytes = file.read(wanted);
    // wanted never exceeds what the file held when it was opened, so a short read is a failure and
    // the partial bytes are not used.
    if (bytes->size() != wanted)
        return fail(Status::DataNotFound, QStringLiteral("%1: %2").arg(mDataPath, file.errorString()));
    return Status::Ok;
}

// Returns its findings instead of storing them, because PartReader calls it on a const recording.
// mRecord and mDataPath must be set. On Ok the file is left open at the first sample.
ComtradeRecording::DataPlace ComtradeRecording::placeData(QFile& file, bool whole) const
{
    DataPlace place;
    file.setFileName(mDataPath);
    switch (openRegular(file, &place.detail)) {
    case Opened::NotRegular:
        place.status = Status::DataNotRegular;
        return place;
    case Opened::NotOpened:
        place.status = Status::DataNotFound;
        return place;
    case Opened::Yes:
        break;
    }
    qint64 start = 0;
    qint64 available = file.size();
    if (mRecord->isCombined()) {
        // The data section follows the line that opens it; a binary one states its length.
        const ComtradeCff::DataSection section = ComtradeCff::locateData(&file, ComtradeRecord::kMaxLineBytes);
        if (section.offset < 0) {
            place.status = Status::DataDamaged;
            place.detail = QStringLiteral("%1: %2").arg(mDataPath, section.problem);
            return place;
        }
        start = section.offset;
        available = file.size() - start;
        // A stated length bounds a binary section only; an ASCII one is taken to the end of the
        // file. The qMin guards against a length larger than what is there.
        if (section.byteCount >= 0 && mRecord->format() != ComtradeRecord::ASCII)
            available = qMin(available, section.byteCount);
        // Locating the section has moved the read position, so it is set explicitly.
        if (!file.seek(start)) {
            place.status = Status::DataNotFound;
            place.detail = QStringLiteral("%1: %2").arg(mDataPath, file.errorString());
            return place;
        }
    }
    // The limit is held against what would really be read: a huge file whose configuration states
    // few samples still passes.
    const qint64 needed = ComtradeData::neededBytes(*mRecord);
    if (whole && qMin(available, needed) > ComtradeData::readLimit(*mRecord)) {
        // Read whole, the samples past the limit would be lost: refused, never cut.
        place.status = Status::TooLarge;
        place.detail = QStringLiteral("%1: %2 bytes of samples, more than the %3 a whole read takes")
                           .arg(mDataPath)
                           .arg(qMin(available, needed))
                           .arg(ComtradeData::readLimit(*mRecord));
        return place;
    }
    // With 1000 bytes available and 800 needed, 800 are wanted and the place is marked as cut.
    place.cut = available > needed;
    place.wanted = qMin(available, needed);
    return place;
}

// Sets mDataPath first, since placeData() opens that path, and it stays set on failure. The
// warning sits here and not in placeData(), so that later PartReaders do not repeat it.
ComtradeRecording::Status ComtradeRecording::openData(const QString& configPath, QFile& file, qint64* wanted, bool whole)
{
    mDataPath = mRecord->isCombined() ? configPath : dataFilePath(configPath);
    const DataPlace place = placeData(file, whole);
    if (place.status != Status::Ok)
        return fail(place.status, place.detail);
    *wanted = place.wanted;
    if (place.cut) {
        qWarning().noquote() << QStringLiteral("Data file %1 is longer than its %2 stated samples can take; reading stops at %3 bytes")
                                    .arg(mDataPath)
                                    .arg(mRecord->statedSampleCount())
                                    .arg(place.wanted);
    }
    return Status::Ok;
}

std::vector<ComtradeRecording::Channel> ComtradeRecording::analogChannels() const
{
    std::vector<Channel> channels;
    if (!mRecord)
        return channels;
    for (const ComtradeAnalogChannel* channel : mRecord->analogChannels()) {
        // Values recorded as secondary are scaled by the ratio: 1000 to 5 gives 200, so 2.5 stands
        // for 500. A secondary of 0 would divide by zero, so the factor is then 1.
        const bool secondary = channel->scaling() == ComtradeAnalogChannel::Secondary && channel->secondary() != 0.0;
        channels.push_back(Channel{channel->name(), channel->unit(),
                                   secondary ? channel->primary() / channel->secondary() : 1.0});
    }
    return channels;
}

// The first pass takes the first channel that matches in the current code page; the second decodes
// the raw name bytes anew in every code page on offer.
int ComtradeRecording::channelPosition(const QString& name) const
{
    if (!mRecord || name.isEmpty())
        return -1;
    for (int i = 0; i < mRecord->analogCount(); ++i) {
        if (mRecord->analogChannel(i)->name() == name)
            return i;
    }
    int found = -1;
    for (ComtradeEncoding encoding : ComtradeText::kChoosable) {
        for (int i = 0; i < mRecord->analogCount(); ++i) {
            // The same channel often matches in several code pages, as plain ASCII text does;
            // found == i keeps that from counting as a conflict.
            if (ComtradeText::decode(mRecord->analogChannel(i)->nameBytes(), encoding) != name || found == i)
                continue;
            // Two channels that read as the name in other code pages: neither is the choice.
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

ComtradeEncoding ComtradeRecording::encodingFinding(const QStringList& names) const
{
    if (!mRecord)
        return ComtradeEncoding::Ascii;
    // Counts names, not channels: the break makes a name shared by two channels count once. Empty
    // names find nothing.
    const auto finds = [&](ComtradeEncoding encoding) {
        int count = 0;
        for (const QString& name : names) {
            for (const ComtradeAnalogChannel* channel : mRecord->analogChannels()) {
                if (!name.isEmpty() && ComtradeText::decode(channel->nameBytes(), encoding) == name) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    };
    ComtradeEncoding best = mRecord->encoding();
    int most = finds(best);
    for (ComtradeEncoding encoding : ComtradeText::kChoosable) {
        const int count = finds(encoding);
        // Strictly greater, so a tie keeps the earlier choice: if the current code page finds 2 of
        // 3 names, another must find all 3 to replace it.
        if (count > most) {
            best = encoding;
            most = count;
        }
    }
    return best;
}

// Meant for data read whole; after openStreamed() mData holds counts alone, and the values come
// from the parts.
bool ComtradeRecording::analogValues(int position, std::vector<double>* values) const
{
    return mData.analogValues(position, values);
}

bool ComtradeRecording::analogValues(int position, qint64 first, qint64 count, double* values) const
{
    return mData.analogValues(position, first, count, values);
}

QString ComtradeRecording::message(Status status, bool withSlave)
{
    // The switch has no default, so that a compiler can point out a status added without a
    // message; the return after it covers a value outside the enumeration.
    Q_UNUSED(withSlave)
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::ConfigNotFound:
        return QCoreApplication::translate("ComtradeRecording", "Не найден файл конфигурации COMTRADE");
    case Status::ConfigNotRegular:
        return QCoreApplication::translate("ComtradeRecording", "Файл конфигурации COMTRADE не является обычным файлом");
    case Status::ConfigInvalid:
        // Said as what it is: no module was started, so "cannot start the module" misled.
        return QCoreApplication::translate("ComtradeRecording", "Конфигурация COMTRADE не прочитана");
    case Status::DataNotFound:
        return QCoreApplication::translate("ComtradeRecording", "Не найден файл данных COMTRADE");
    case Status::DataNotRegular:
        return QCoreApplication::translate("ComtradeRecording", "Файл данных COMTRADE не является обычным файлом");
    case Status::DataDamaged:
        return QCoreApplication::translate("ComtradeRecording", "Файл данных COMTRADE поврежден");
    case Status::InvalidRate:
        return QCoreApplication::translate("ComtradeRecording", "Недопустимая частота дискретизации COMTRADE");
    case Status::TooLarge:
        return QCoreApplication::translate("ComtradeRecording", "Файл данных COMTRADE слишком велик, чтобы прочитать его целиком");
    }
    return QString();
}

QString ComtradeRecording::message(bool withSlave) const
{
    // Handled here because the static version knows the status but not the parser's reason, which
    // belongs to this recording.
    if (mStatus == Status::ConfigInvalid)
        return QCoreApplication::translate("ComtradeRecording", "Конфигурация COMTRADE не прочитана (%1)").arg(mParseProblem);
    return message(mStatus, withSlave);
}
