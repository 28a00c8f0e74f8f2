#pragma once

#include "comtrade/comtradetext.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QIODevice;
class ComtradeAnalogChannel;
class ComtradeDigitalChannel;
class ComtradeParseResult;

// A COMTRADE configuration in any of its forms (1991, 1999, 2013, alone or as the first section
// of a single-file recording). The record owns its channels.
class ComtradeRecord : public QObject {
    Q_OBJECT
public:
    enum Format : qint32 { Unknown = 0, ASCII = 1, BINARY = 2, BINARY32 = 3, FLOAT32 = 4 };

    // The longest configuration line and the largest configuration that are read; a valid one
    // holds far less, and a device that never ends is not read without end.
    static constexpr int kMaxLineBytes = 64 * 1024;
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    // Reads the configuration from an open device: a configuration file, or a single-file
    // recording whose configuration section it reads. Returns the record, or the first problem
    // with its line; that problem and the warnings the reading meets are logged as warnings.
    // With an encoding, its text is read in that one, whatever the guess would be.
    static ComtradeParseResult parse(QIODevice* device, std::optional<ComtradeEncoding> encoding = std::nullopt);

    const QString& stationName() const { return mStationName; }
    const QString& recordingDeviceId() const { return mRecordingDeviceId; }
    // As written; empty in the 1991 form.
    const QString& revisionYear() const { return mRevisionYear; }
    ComtradeEncoding encoding() const { return mEncoding; }
    // Read from the configuration section of a single-file recording.
    bool isCombined() const { return mCombined; }

    int analogCount() const { return mAnalogChannels.size(); }
    int digitalCount() const { return mDigitalChannels.size(); }
    int channelsCount() const { return analogCount() + digitalCount(); }
    // None for an index out of range.
    const ComtradeAnalogChannel* analogChannel(int i) const;
    const ComtradeDigitalChannel* digitalChannel(int i) const;
    const QList<ComtradeAnalogChannel*>& analogChannels() const { return mAnalogChannels; }
    const QList<ComtradeDigitalChannel*>& digitalChannels() const { return mDigitalChannels; }

    qint32 lineFrequency() const { return mLineFrequency; }
    // nrates as written; with 0 the samples are timed by their time stamps.
    qint32 nrates() const { return mNrates; }
    // The rate lines read: nrates of them, or the single "0,endsamp" line that announces the
    // sample count of a recording timed by its stamps.
    int ratesCount() const { return static_cast<int>(mSampleRates.size()); }
    // 0 out of range.
    double sampleRate(int i) const;
    qint32 lastSample(int i) const;
    const std::vector<double>& sampleRates() const { return mSampleRates; }
    const std::vector<qint32>& lastSamples() const { return mLastSamples; }
    // The number of samples the configuration states: the largest endsamp; -1 when it states
    // none.
    qint64 statedSampleCount() const;
    // Every rate positive and finite, so that the rates time the samples.
    bool ratesTimeSamples() const;

    // From the first data point to the trigger point; 0 when the time stamps are unusable.
    double triggerOffsetMs() const { return mTriggerOffsetMs; }
    Format format() const { return mFormat; }
    // timemult: the factor of the data file's time stamps (microseconds); 0 when the line is
    // absent or no number.
    double timeMultiplier() const { return mTimeMultiplier; }
    // The 2013 lines after timemult, as written; empty when absent.
    const QString& timeCode() const { return mTimeCode; }
    const QString& timeQuality() const { return mTimeQuality; }

    // A text field of this configuration in its encoding.
    QString text(const QByteArray& bytes) const;

private:
    explicit ComtradeRecord(QObject* parent);

    class Reader;

    QString mStationName;
    QString mRecordingDeviceId;
    QString mRevisionYear;
    ComtradeEncoding mEncoding = ComtradeEncoding::Ascii;
    bool mCombined = false;
    QList<ComtradeAnalogChannel*> mAnalogChannels;
    QList<ComtradeDigitalChannel*> mDigitalChannels;
    qint32 mLineFrequency = 0;
    qint32 mNrates = 0;
    std::vector<double> mSampleRates;
    std::vector<qint32> mLastSamples;
    double mTriggerOffsetMs = 0.0;
    Format mFormat = Unknown;
    double mTimeMultiplier = 0.0;
    QString mTimeCode;
    QString mTimeQuality;
};

// Why a configuration could not be read: the first refused line (from 1; 0 when the problem
// is the file as a whole) and the reason, in the words of the warning that was logged.
struct ComtradeParseError {
    int line = 0;
    QString message;

    // "line 3: Invalid multiplier: x"
    QString text() const;
};

// Either a record, owned by the result until taken, or the reason there is none.
class ComtradeParseResult {
public:
    ComtradeParseResult(std::unique_ptr<ComtradeRecord> record) : mValue(std::move(record)) {}
    ComtradeParseResult(ComtradeParseError error) : mValue(std::move(error)) {}

    bool ok() const { return std::holds_alternative<std::unique_ptr<ComtradeRecord>>(mValue); }

    // Only when ok().
    const ComtradeRecord& record() const { return *std::get<std::unique_ptr<ComtradeRecord>>(mValue); }
    std::unique_ptr<ComtradeRecord> take() { return std::move(std::get<std::unique_ptr<ComtradeRecord>>(mValue)); }

    // Only when not ok().
    const ComtradeParseError& error() const { return std::get<ComtradeParseError>(mValue); }

private:
    std::variant<std::unique_ptr<ComtradeRecord>, ComtradeParseError> mValue;
};
