#pragma once

#include "comtrade/comtradedata.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtradetimeaxis.h"

#include <QString>

#include <memory>

// A recording opened for playing: its configuration parsed, its data read once and its samples
// timed, with the checks a test run makes before it conditions any channel. Reading stays apart
// from conditioning: nothing here depends on the output rate.
class ComtradeRecording {
public:
    enum class Status {
        Ok,
        ConfigNotFound,
        ConfigNotRegular,
        ConfigInvalid,
        DataNotFound,
        DataNotRegular,
        DataDamaged,
        InvalidRate,
    };

    // The configuration's path with its last extension replaced by "dat"; where no file has
    // that exact name, the single file of the same directory whose name differs from it only
    // in letter case (recorders write ".CFG"/".DAT" as often as ".cfg"/".dat").
    static QString dataFilePath(const QString& configPath);

    // The checks stop at the first failure. Only regular files are read (a FIFO or a device
    // would block or never end), and never more than their configuration can use.
    Status open(const QString& configPath);

    Status status() const { return mStatus; }
    // The run's message for a failure; a configuration that does not parse ends the run as a
    // failed module start does.
    static QString message(Status status, bool withSlave);
    // What failed in more words than the message: the line and its reason, the limit that was
    // hit, the file that is no regular file. Empty when nothing failed.
    const QString& detail() const { return mDetail; }

    // Set once the configuration has parsed.
    const ComtradeRecord* record() const { return mRecord.get(); }
    // Set once the data has been read.
    const ComtradeData& data() const { return mData; }
    // Set once the samples are timed (status Ok).
    const ComtradeTimeAxis& timeAxis() const { return mTimeAxis; }
    // The file the samples come from: the data file, or the single-file recording itself.
    const QString& dataPath() const { return mDataPath; }

private:
    Status fail(Status status, const QString& detail);
    Status readData(const QString& configPath, QByteArray* bytes);

    Status mStatus = Status::ConfigNotFound;
    QString mDetail;
    std::unique_ptr<ComtradeRecord> mRecord;
    ComtradeData mData;
    ComtradeTimeAxis mTimeAxis;
    QString mDataPath;
};
