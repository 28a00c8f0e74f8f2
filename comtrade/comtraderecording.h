#pragma once

#include "comtrade/comtradedata.h"
#include "comtrade/comtraderecord.h"

#include <QString>

#include <memory>

// A recording opened for playing: its configuration parsed, its data file found and read once,
// and the checks a test run makes before it conditions any channel.
class ComtradeRecording {
public:
    enum class Status {
        Ok,
        ConfigNotFound,
        ConfigInvalid,
        DataNotFound,
        MultipleRates,
        InvalidRate,
        DataDamaged,
    };

    // The configuration's path with its last extension replaced by "dat"; where no file has
    // that exact name, the single file of the same directory whose name differs from it only
    // in letter case (recorders write ".CFG"/".DAT" as often as ".cfg"/".dat").
    static QString dataFilePath(const QString& configPath);

    // Output samples per recorded sample: ceil(outputFrequency / sampleRate); 0 for a rate
    // that gives no usable count (not positive, not finite, or more than 2^31 − 1).
    static qint64 outputFactor(double outputFrequency, double sampleRate);

    // The checks stop at the first failure.
    Status open(const QString& configPath);

    Status status() const { return mStatus; }
    // The run's message for a failure; a configuration that does not parse ends the run as a
    // failed module start does.
    static QString message(Status status, bool withSlave);

    // Set once the configuration has parsed.
    const ComtradeRecord* record() const { return mRecord.get(); }
    // Set once the data file has been read.
    const ComtradeData& data() const { return mData; }
    const QString& dataPath() const { return mDataPath; }

private:
    Status mStatus = Status::ConfigNotFound;
    std::unique_ptr<ComtradeRecord> mRecord;
    ComtradeData mData;
    QString mDataPath;
};
