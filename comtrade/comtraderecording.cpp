#include "comtrade/comtraderecording.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradecff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace {

enum class Opened { Yes, NotRegular, NotOpened };

// Opens the file for reading where it is a regular file, with `detail` saying why not. Anything
// else is refused before it is opened: opening a FIFO blocks until someone writes, and a device
// may never end.
Opened openRegular(QFile& file, QString* detail)
{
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

QString ComtradeRecording::dataFilePath(const QString& configPath)
{
    const QFileInfo config(configPath);
    const QString configName = config.fileName();
    const int dot = configName.lastIndexOf(QLatin1Char('.'));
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
        if (!match.isEmpty())
            return exact;
        match = entry;
    }
    return match.isEmpty() ? exact : dir.filePath(match);
}

ComtradeRecording::Status ComtradeRecording::fail(Status status, const QString& detail)
{
    mDetail = detail;
    return mStatus = status;
}

ComtradeRecording::Status ComtradeRecording::openConfiguration(const QString& configPath)
{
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
    ComtradeParseResult parsed = ComtradeRecord::parse(&config);
    config.close();
    if (!parsed.ok()) {
        mParseProblem = parsed.error().text();
        return fail(Status::ConfigInvalid, QStringLiteral("configuration %1").arg(mParseProblem));
    }
    mRecord = parsed.take();
    return mStatus = Status::Ok;
}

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

    QString error;
    if (mRecord->ratesTimeSamples()) {
        mTimeAxis = ComtradeTimeAxis::fromRates(*mRecord, mData.sampleCount(), &error);
        if (!error.isEmpty())
            return fail(Status::InvalidRate, error);
    } else {
        mTimeAxis = ComtradeTimeAxis::fromTimestamps(mData.timestamps(), mRecord->timeMultiplier(), &error);
        if (!error.isEmpty())
            return fail(Status::InvalidRate, QStringLiteral("no sample rate, and %1").arg(error));
    }
    return mStatus = Status::Ok;
}

ComtradeRecording::Status ComtradeRecording::readData(const QString& configPath, QByteArray* bytes)
{
    const qint64 limit = ComtradeData::readLimit(*mRecord);
    mDataPath = mRecord->isCombined() ? configPath : dataFilePath(configPath);
    QFile file(mDataPath);
    QString detail;
    switch (openRegular(file, &detail)) {
    case Opened::NotRegular:
        return fail(Status::DataNotRegular, detail);
    case Opened::NotOpened:
        return fail(Status::DataNotFound, detail);
    case Opened::Yes:
        break;
    }

    qint64 start = 0;
    qint64 available = file.size();
    if (mRecord->isCombined()) {
        // The data section follows the line that opens it; a binary one states its length.
        const ComtradeCff::DataSection section = ComtradeCff::locateData(&file, ComtradeRecord::kMaxLineBytes);
        if (section.offset < 0)
            return fail(Status::DataDamaged, QStringLiteral("%1: %2").arg(mDataPath, section.problem));
        start = section.offset;
        available = file.size() - start;
        if (section.byteCount >= 0 && mRecord->format() != ComtradeRecord::ASCII)
            available = qMin(available, section.byteCount);
        if (!file.seek(start))
            return fail(Status::DataNotFound, QStringLiteral("%1: %2").arg(mDataPath, file.errorString()));
    }
    const qint64 wanted = qMin(available, limit);
    if (available > limit) {
        qWarning().noquote() << QStringLiteral("Data file %1 is longer than its %2 stated samples can take; reading stops at %3 bytes")
                                    .arg(mDataPath)
                                    .arg(mRecord->statedSampleCount())
                                    .arg(limit);
    }
    *bytes = file.read(wanted);
    if (bytes->size() != wanted)
        return fail(Status::DataNotFound, QStringLiteral("%1: %2").arg(mDataPath, file.errorString()));
    return Status::Ok;
}

std::vector<ComtradeRecording::Channel> ComtradeRecording::analogChannels() const
{
    std::vector<Channel> channels;
    if (!mRecord)
        return channels;
    for (const ComtradeAnalogChannel* channel : mRecord->analogChannels()) {
        const bool secondary = channel->scaling() == ComtradeAnalogChannel::Secondary && channel->secondary() != 0.0;
        channels.push_back(Channel{channel->name(), channel->unit(),
                                   secondary ? channel->primary() / channel->secondary() : 1.0});
    }
    return channels;
}

int ComtradeRecording::channelPosition(const QString& name) const
{
    if (!mRecord || name.isEmpty())
        return -1;
    for (int i = 0; i < mRecord->analogCount(); ++i) {
        if (mRecord->analogChannel(i)->name() == name)
            return i;
    }
    return -1;
}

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
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::ConfigNotFound:
        return QCoreApplication::translate("ComtradeRecording", "Не найден файл конфигурации COMTRADE");
    case Status::ConfigNotRegular:
        return QCoreApplication::translate("ComtradeRecording", "Файл конфигурации COMTRADE не является обычным файлом");
    case Status::ConfigInvalid:
        return withSlave
            ? QCoreApplication::translate("ComtradeRecording", "Невозможен синхронный запуск модулей")
            : QCoreApplication::translate("ComtradeRecording", "Невозможно запустить модуль");
    case Status::DataNotFound:
        return QCoreApplication::translate("ComtradeRecording", "Не найден файл данных COMTRADE");
    case Status::DataNotRegular:
        return QCoreApplication::translate("ComtradeRecording", "Файл данных COMTRADE не является обычным файлом");
    case Status::DataDamaged:
        return QCoreApplication::translate("ComtradeRecording", "Файл данных COMTRADE поврежден");
    case Status::InvalidRate:
        return QCoreApplication::translate("ComtradeRecording", "Недопустимая частота дискретизации COMTRADE");
    }
    return QString();
}
