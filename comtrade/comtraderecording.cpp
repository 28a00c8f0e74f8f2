#include "comtrade/comtraderecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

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

qint64 ComtradeRecording::outputFactor(double outputFrequency, double sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || !std::isfinite(outputFrequency)
        || outputFrequency <= 0.0)
        return 0;
    const double factor = std::ceil(outputFrequency / sampleRate);
    if (!(factor <= static_cast<double>(std::numeric_limits<qint32>::max())))
        return 0;
    return static_cast<qint64>(factor);
}

ComtradeRecording::Status ComtradeRecording::open(const QString& configPath)
{
    mRecord.reset();
    mData = ComtradeData();
    mDataPath.clear();

    QFile config(configPath);
    if (!config.open(QIODevice::ReadOnly))
        return mStatus = Status::ConfigNotFound;
    mRecord.reset(ComtradeRecord::parse(&config));
    config.close();
    if (!mRecord)
        return mStatus = Status::ConfigInvalid;

    mDataPath = dataFilePath(configPath);
    QFile dataFile(mDataPath);
    if (!dataFile.open(QIODevice::ReadOnly))
        return mStatus = Status::DataNotFound;
    const QByteArray bytes = dataFile.readAll();
    dataFile.close();

    if (mRecord->ratesCount() != 1)
        return mStatus = Status::MultipleRates;
    // Every output sample count is derived by dividing by this rate.
    const double rate = mRecord->sampleRate(0);
    if (!std::isfinite(rate) || rate <= 0.0)
        return mStatus = Status::InvalidRate;

    mData = ComtradeData(*mRecord, bytes);
    if (!mData.isComplete())
        return mStatus = Status::DataDamaged;
    return mStatus = Status::Ok;
}

QString ComtradeRecording::message(Status status, bool withSlave)
{
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::ConfigNotFound:
        return QCoreApplication::translate("ComtradeRecording", "Не найден файл конфигурации COMTRADE");
    case Status::ConfigInvalid:
        return withSlave
            ? QCoreApplication::translate("ComtradeRecording", "Невозможен синхронный запуск модулей")
            : QCoreApplication::translate("ComtradeRecording", "Невозможно запустить модуль");
    case Status::DataNotFound:
        return QCoreApplication::translate("ComtradeRecording", "Не найден файл данных COMTRADE");
    case Status::MultipleRates:
        return QCoreApplication::translate("ComtradeRecording", "Множественные значения частот дискретизации");
    case Status::InvalidRate:
        return QCoreApplication::translate("ComtradeRecording", "Недопустимая частота дискретизации COMTRADE");
    case Status::DataDamaged:
        return QCoreApplication::translate("ComtradeRecording", "Файл данных COMTRADE поврежден");
    }
    return QString();
}
