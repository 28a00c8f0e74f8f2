#include "comtrade/comtraderecord.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradedigitalchannel.h"
#include "comtrade/comtradefields.h"

#include <QDateTime>
#include <QIODevice>
#include <QtDebug>

#include <memory>

using namespace ComtradeFields;

namespace {

QByteArray nextLine(QIODevice* device)
{
    // A file that ends early gives empty lines; they fail the first check that needs a field.
    return device->readLine().trimmed();
}

// A time stamp "dd/MM/yyyy,HH:mm:ss.ffffff" (or with "-" in the date), cut to milliseconds.
// Date and time are read without a time zone, so that a daylight-saving change between the
// two stamps cannot shift the offset.
QDateTime readTimestamp(const QByteArray& line)
{
    QString stamp = text(line);
    QStringList parts = stamp.split(QLatin1Char('.'));
    if (parts.size() == 2) {
        parts[1].truncate(3);
        stamp = parts.join(QLatin1Char('.'));
    }
    const int comma = stamp.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QDateTime();
    const QTime time = QTime::fromString(stamp.mid(comma + 1), QStringLiteral("HH:mm:ss.z"));
    for (const QString& pattern : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd-MM-yyyy")}) {
        const QDate date = QDate::fromString(stamp.left(comma), pattern);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    return QDateTime();
}

} // namespace

ComtradeRecord::ComtradeRecord(QObject* parent) : QObject(parent)
{
}

ComtradeRecord* ComtradeRecord::parse(QIODevice* device, QObject* parent)
{
    std::unique_ptr<ComtradeRecord> record(new ComtradeRecord(nullptr));
    if (!device || !record->read(device))
        return nullptr;
    record->setParent(parent);
    return record.release();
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

bool ComtradeRecord::read(QIODevice* device)
{
    const QList<QByteArray> identity = split(nextLine(device));
    mStationName = text(identity.value(0));
    if (identity.size() > 1)
        mRecordingDeviceId = text(identity.at(1));
    if (identity.size() > 2)
        mRevisionYear = text(identity.at(2));

    const QByteArray countsLine = nextLine(device);
    const QList<QByteArray> counts = split(countsLine);
    if (counts.size() != 3) {
        warn("Invalid config line: ", countsLine);
        return false;
    }
    qint32 total = 0;
    if (!toInt(counts[0], &total))
        warn("Invalid channels count: ", counts[0]);
    // The type letters "A" and "D" are dropped unchecked.
    qint32 analog = 0;
    qint32 digital = 0;
    if (!toInt(counts[1].chopped(qMin(1, counts[1].size())), &analog)) {
        warn("Invalid analog count: ", counts[1]);
        return false;
    }
    if (!toInt(counts[2].chopped(qMin(1, counts[2].size())), &digital)) {
        warn("Invalid digital count: ", counts[2]);
        return false;
    }
    if (qint64(analog) + digital != total) {
        qWarning().noquote() << QStringLiteral("Total count (%1) not equal to analog + digital (%2 + %3)")
                                    .arg(total).arg(analog).arg(digital);
        return false;
    }

    for (qint32 i = 0; i < analog; ++i) {
        ComtradeAnalogChannel* channel = ComtradeAnalogChannel::parse(nextLine(device), this);
        if (!channel)
            return false;
        mAnalogChannels.append(channel);
    }
    for (qint32 i = 0; i < digital; ++i) {
        ComtradeDigitalChannel* channel = ComtradeDigitalChannel::parse(nextLine(device), this);
        if (!channel)
            return false;
        mDigitalChannels.append(channel);
    }

    double frequency = 0.0;
    if (!requireReal(nextLine(device), "Invalid line frequency: ", &frequency))
        return false;
    mLineFrequency = truncated(frequency);

    qint32 nrates = 0;
    if (!requireInt(nextLine(device), "Invalid nrates: ", &nrates))
        return false;
    for (qint32 i = 0; i < nrates; ++i) {
        const QByteArray rateLine = nextLine(device);
        const QList<QByteArray> rate = split(rateLine);
        if (rate.size() != 2) {
            warn("Invalid rate line: ", rateLine);
            return false;
        }
        double samp = 0.0;
        qint32 endsamp = 0;
        if (!requireReal(rate[0], "Invalid sample rate: ", &samp)
            || !requireInt(rate[1], "Invalid last sample: ", &endsamp))
            return false;
        mSampleRates.push_back(samp);
        mLastSamples.push_back(endsamp);
    }

    const QDateTime first = readTimestamp(nextLine(device));
    const QDateTime trigger = readTimestamp(nextLine(device));
    if (first.isValid() && trigger.isValid())
        mTriggerOffsetMs = static_cast<double>(first.msecsTo(trigger));
    else
        qWarning("Invalid timestamps, timebase will have no offset");

    const QByteArray typeLine = nextLine(device);
    if (typeLine == "ASCII") {
        mFormat = ASCII;
    } else if (typeLine == "BINARY") {
        mFormat = BINARY;
    } else {
        warn("Unsupported file type: ", typeLine);
        return false;
    }

    qint32 timeMultiplier = 0;
    if (toInt(nextLine(device), &timeMultiplier))
        mTimeMultiplier = timeMultiplier;

    qDebug().noquote() << "COMTRADE first data point" << first.toString()
                       << "trigger point" << trigger.toString();
    return true;
}
