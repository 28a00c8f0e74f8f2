#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class QIODevice;
class ComtradeAnalogChannel;
class ComtradeDigitalChannel;

// A COMTRADE configuration (1991 and 1999 line forms). The record owns its channels.
class ComtradeRecord : public QObject {
    Q_OBJECT
public:
    enum Format : qint32 { Unknown = 0, ASCII = 1, BINARY = 2 };

    // Reads the configuration line by line from an open device. Returns a record owned by
    // parent, or none after every problem found was logged as a warning.
    static ComtradeRecord* parse(QIODevice* device, QObject* parent = nullptr);

    const QString& stationName() const { return mStationName; }
    const QString& recordingDeviceId() const { return mRecordingDeviceId; }
    const QString& revisionYear() const { return mRevisionYear; }

    int analogCount() const { return mAnalogChannels.size(); }
    int digitalCount() const { return mDigitalChannels.size(); }
    int channelsCount() const { return analogCount() + digitalCount(); }
    // None for an index out of range.
    const ComtradeAnalogChannel* analogChannel(int i) const;
    const ComtradeDigitalChannel* digitalChannel(int i) const;
    const QList<ComtradeAnalogChannel*>& analogChannels() const { return mAnalogChannels; }
    const QList<ComtradeDigitalChannel*>& digitalChannels() const { return mDigitalChannels; }

    qint32 lineFrequency() const { return mLineFrequency; }
    int ratesCount() const { return static_cast<int>(mSampleRates.size()); }
    // 0 out of range.
    double sampleRate(int i) const;
    qint32 lastSample(int i) const;
    const std::vector<double>& sampleRates() const { return mSampleRates; }
    const std::vector<qint32>& lastSamples() const { return mLastSamples; }

    // From the first data point to the trigger point; 0 when the time stamps are unusable.
    double triggerOffsetMs() const { return mTriggerOffsetMs; }
    Format format() const { return mFormat; }
    // 0 when the line is absent or not an integer.
    double timeMultiplier() const { return mTimeMultiplier; }

private:
    explicit ComtradeRecord(QObject* parent);

    bool read(QIODevice* device);

    QString mStationName;
    QString mRecordingDeviceId;
    QString mRevisionYear;
    QList<ComtradeAnalogChannel*> mAnalogChannels;
    QList<ComtradeDigitalChannel*> mDigitalChannels;
    qint32 mLineFrequency = 0;
    std::vector<double> mSampleRates;
    std::vector<qint32> mLastSamples;
    double mTriggerOffsetMs = 0.0;
    Format mFormat = Unknown;
    double mTimeMultiplier = 0.0;
};
