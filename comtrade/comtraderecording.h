#pragma once

#include "comtrade/comtradedata.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtradetimeaxis.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFile;

// The one reader of a recording, behind the channel dialog, the preview and the run: its
// configuration parsed, its data read once and its samples timed, with the checks a test run
// makes before it conditions any channel. The dialog reads the configuration alone; the others
// read all of it. Each user reports what opening found from the same status and detail, in its
// own words. Reading stays apart from conditioning: nothing here depends on the output rate.
// `relvex-cli comtrade --values` reads it a stretch at a time (openStreamed, forEachPart).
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
        TooLarge, // the data is more than a whole-file read may take; a stream plays it
    };

    // What opening found, as a value the users pass on: the status and, for a failure, what
    // failed in more words than its message (the detail below).
    struct Outcome {
        Status status = Status::ConfigNotFound;
        QString detail;

        bool ok() const { return status == Status::Ok; }
        bool operator==(const Outcome& other) const { return status == other.status && detail == other.detail; }
        bool operator!=(const Outcome& other) const { return !(*this == other); }
    };

    // An analog channel as the users offer, draw and find it.
    struct Channel {
        QString name;         // the key a test chooses it by, as written (blanks kept)
        QString unit;         // as the recording writes it
        double primaryFactor; // primary value = recorded value × this
    };

    // The configuration's path with its last extension replaced by "dat"; where no file has
    // that exact name, the single file of the same directory whose name differs from it only
    // in letter case (recorders write ".CFG"/".DAT" as often as ".cfg"/".dat").
    static QString dataFilePath(const QString& configPath);

    // The code page the configuration's text is read in by the openings that follow; none (the
    // default) for the guess (ComtradeText::detect).
    void setEncoding(std::optional<ComtradeEncoding> encoding) { mEncoding = encoding; }
    // After the configuration has parsed: of the code pages, the one that finds the most of
    // `names` among the analog channels, the one the configuration was read in where it finds
    // as many as any (so also for no names).
    ComtradeEncoding encodingFinding(const QStringList& names) const;

    // The checks stop at the first failure. Only regular files are read (a FIFO or a device
    // would block or never end), and never more than their configuration can use.
    Status open(const QString& configPath);
    // The configuration alone, with the same checks as open: enough to offer the channels and
    // state the rates, without reading a data file that may be large.
    Status openConfiguration(const QString& configPath);
    // After openConfiguration() has parsed it: what open() would take of memory for this
    // recording at most, in bytes (the data read, its values taken apart, the samples' times,
    // one channel's values as played, the checks of the stamps' steps);
    // -1 when the data file cannot be found. Cheap: it reads no data.
    qint64 openingBytes(const QString& configPath) const;
    // The same checks and results, the data read a stretch at a time and none of it kept: data()
    // holds the counts only (a summary), the time axis is made as open() makes it, and
    // forEachPart() goes through the samples again. What it holds does not depend on the
    // length of the recording beyond the time axis (8 bytes a sample).
    // listTimes false: a recording timed by its rates keeps no list of its samples' times
    // (timeAxis().times() is empty; SampleTimes computes them), so that nothing it holds grows
    // with its length.
    Status openStreamed(const QString& configPath, bool listTimes = true);
    // After openStreamed() (status Ok or InvalidRate): each stretch of samples in order, with the
    // index of its first sample. False when the data file no longer reads as it did: it cannot be
    // read, a stretch does not parse, or the samples come to another count.
    using PartVisitor = std::function<void(const ComtradeData& part, qint64 firstSample)>;
    bool forEachPart(const PartVisitor& visit) const;

    // The same stretches pulled one at a time, for a reader that keeps only what it still
    // needs (a run that plays the recording as it reads it). Made after openStreamed() (status
    // Ok); the recording must outlive it.
    class PartReader {
    public:
        explicit PartReader(const ComtradeRecording& recording);
        ~PartReader();
        // The next stretch with samples and the index of its first sample; false at the end and
        // on a failure (then error() says what failed).
        bool next(ComtradeData* part, qint64* firstSample);
        const QString& error() const { return mError; }
        // The failure was the file, not its content: it could not be opened or read on.
        bool unreadable() const { return mUnreadable; }
        // Bytes of the data read so far and in all, for progress.
        qint64 bytesRead() const { return mWanted - mLeft; }
        qint64 bytesWanted() const { return mWanted; }

    private:
        const ComtradeRecording& mRecording;
        std::unique_ptr<QFile> mFile;
        QString mError;
        qint64 mWanted = 0;
        qint64 mLeft = 0;
        qint64 mSamples = 0;
        int mLines = 0;
        QByteArray mCarried;
        bool mDone = false;
        bool mUnreadable = false;
    };

    Status status() const { return mStatus; }
    Outcome outcome() const { return Outcome{mStatus, mDetail}; }
    // The run's message for a failure; no message depends on the slave any longer (a
    // configuration that does not parse once read as a failed start of the modules).
    static QString message(Status status, bool withSlave);
    // The same for the status of the last opening, a configuration that does not parse with the
    // parser's reason: «Конфигурация COMTRADE не прочитана (line 8: Invalid rate line: 1000)».
    QString message(bool withSlave) const;
    // What failed in more words than the message: the line and its reason, the limit that was
    // hit, the file that is no regular file. Empty when nothing failed.
    const QString& detail() const { return mDetail; }
    // The parser's reason where the configuration does not parse ("line 8: Invalid rate line:
    // 1000"); empty otherwise.
    const QString& parseProblem() const { return mParseProblem; }

    // Set once the configuration has parsed.
    const ComtradeRecord* record() const { return mRecord.get(); }
    // The analog channels in file order, once the configuration has parsed.
    std::vector<Channel> analogChannels() const;
    // The position among the analog channels of the one named exactly `name`; -1 for none (an
    // empty name chooses nothing, even where a channel has no name). A name found in the code
    // page the configuration was read in counts first; otherwise the one channel whose name in
    // another code page is `name` (a choice made with another code page in the dialog).
    int channelPosition(const QString& name) const;

    // Set once the data has been read.
    const ComtradeData& data() const { return mData; }
    // The samples of the data (those the time axis times once the status is Ok).
    qint64 sampleCount() const { return mData.sampleCount(); }
    // Analog channel `position` as played (missing values bridged), whole or as the samples
    // [first, first + count), block by block: the blocks give the values of the whole. False
    // for a channel or a block the recording does not have.
    bool analogValues(int position, std::vector<double>* values) const;
    bool analogValues(int position, qint64 first, qint64 count, double* values) const;
    // Set once the samples are timed (status Ok).
    const ComtradeTimeAxis& timeAxis() const { return mTimeAxis; }
    // The file the samples come from: the data file, or the single-file recording itself.
    const QString& dataPath() const { return mDataPath; }

private:
    Status fail(Status status, const QString& detail);
    Status readData(const QString& configPath, QByteArray* bytes);
    // The data file opened and placed at its first sample, with how many bytes of it are read.
    struct DataPlace {
        Status status = Status::Ok;
        QString detail;
        qint64 wanted = 0;
        bool cut = false; // the file is longer than its stated samples can take
    };
    // whole: the data is read into memory at once, which takes at most readLimit's bytes.
    DataPlace placeData(QFile& file, bool whole) const;
    Status openData(const QString& configPath, QFile& file, qint64* wanted, bool whole);
    Status timeSamples(bool listTimes = true);

    Status mStatus = Status::ConfigNotFound;
    QString mDetail;
    QString mParseProblem;
    std::unique_ptr<ComtradeRecord> mRecord;
    ComtradeData mData;
    ComtradeTimeAxis mTimeAxis;
    QString mDataPath;
    std::optional<ComtradeEncoding> mEncoding;
};
