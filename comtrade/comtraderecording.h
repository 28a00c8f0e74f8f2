#pragma once

#include "comtrade/comtradedata.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtradetimeaxis.h"

#include <QString>

#include <functional>
#include <memory>

// A recording opened for playing: its configuration parsed, its data read once and its samples
// timed, with the checks a test run makes before it conditions any channel. Reading stays apart
// from conditioning: nothing here depends on the output rate.
class QFile;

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
    // The same checks and results, the data read a stretch at a time and none of it kept: data()
    // holds the counts only (a summary), the time axis is made as open() makes it, and
    // forEachPart() goes through the samples again. What it holds does not depend on the
    // length of the recording beyond the time axis (8 bytes a sample).
    Status openStreamed(const QString& configPath);
    // After openStreamed() (status Ok or InvalidRate): each stretch of samples in order, with the
    // index of its first sample. False when the data file no longer reads as it did: it cannot be
    // read, a stretch does not parse, or the samples come to another count.
    using PartVisitor = std::function<void(const ComtradeData& part, qint64 firstSample)>;
    bool forEachPart(const PartVisitor& visit) const;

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
    Status openConfig(const QString& configPath);
    Status readData(const QString& configPath, QByteArray* bytes);
    // The data file opened and placed at its first sample, with how many bytes of it are read.
    struct DataPlace {
        Status status = Status::Ok;
        QString detail;
        qint64 wanted = 0;
        bool cut = false; // the file is longer than its stated samples can take
    };
    DataPlace placeData(QFile& file) const;
    Status openData(const QString& configPath, QFile& file, qint64* wanted);
    // Reads the data a stretch at a time; stops at the first stretch that does not parse (its
    // error in *error). False when the file cannot be read.
    bool readParts(QFile& file, qint64 wanted, const PartVisitor& visit, QString* error) const;
    Status timeSamples();

    Status mStatus = Status::ConfigNotFound;
    QString mDetail;
    std::unique_ptr<ComtradeRecord> mRecord;
    ComtradeData mData;
    ComtradeTimeAxis mTimeAxis;
    QString mDataPath;
};
