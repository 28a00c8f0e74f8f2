#pragma once

// Reads a run record back with the program's own COMTRADE reader (the configuration and the
// analog values) and measures it: the fundamental's RMS and phase over whole periods, and the
// moments the contact changed. The contact is a digital channel, which the reader does not
// read, so its word is taken from the BINARY data by the format's layout: a 4-byte sample
// number, a 4-byte time stamp, a 16-bit value per analog channel, then the digital words.

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradechannel.h"
#include "comtrade/comtradedata.h"
#include "comtrade/comtradedigitalchannel.h"
#include "comtrade/comtraderecord.h"
#include "model/project.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <vector>

namespace RecordReadBack {

// The steps a record is checked with start from a balanced load with voltages on both sets and
// a zero-sequence current, every value different, so a channel mixed up shows.
inline ManualStep loadStep()
{
    ManualStep step;
    step.currentARms = 400;
    step.currentAPhase = -25;
    step.currentBRms = 410;
    step.currentBPhase = -145;
    step.currentCRms = 390;
    step.currentCPhase = 95;
    step.currentNullRms = 2.5f;
    step.currentNullPhase = 30;
    step.voltageARms = 6350;
    step.voltageBRms = 6300;
    step.voltageBPhase = -120;
    step.voltageCRms = 6400;
    step.voltageCPhase = 120;
    step.voltageRRms = 1000;
    step.voltageRPhase = 10;
    step.voltageSRms = 1100;
    step.voltageSPhase = -110;
    step.voltageTRms = 1200;
    step.voltageTPhase = 130;
    return step;
}

struct Record {
    bool ok = false;
    QStringList analogNames;
    QStringList units;
    QStringList digitalNames;
    double rate = 0.0;
    int samples = 0;
    int format = 0;
    std::vector<std::vector<double>> analog; // per channel, the physical values
    std::vector<int> contact;                // digital channel 1 per sample
};

inline Record read(const QString& configurationPath)
{
    Record result;
    QFile configuration(configurationPath);
    if (!configuration.open(QIODevice::ReadOnly))
        return result;
    ComtradeParseResult parsed = ComtradeRecord::parse(&configuration);
    if (!parsed.ok())
        return result;
    const std::unique_ptr<ComtradeRecord> record = parsed.take();
    QString dataPath = configurationPath;
    dataPath.replace(dataPath.size() - 3, 3, QStringLiteral("dat"));
    QFile dataFile(dataPath);
    if (!dataFile.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = dataFile.readAll();
    const ComtradeData data(*record, bytes);
    result.rate = record->sampleRate(0);
    result.samples = data.sampleCount();
    result.format = record->format();
    for (int i = 0; i < record->analogCount(); ++i) {
        result.analogNames << record->analogChannel(i)->name();
        result.units << record->analogChannel(i)->unit();
        std::vector<double> values;
        if (!data.analogValues(i, &values))
            return result;
        result.analog.push_back(values);
    }
    for (int i = 0; i < record->digitalCount(); ++i)
        result.digitalNames << record->digitalChannel(i)->name();
    const int size = ComtradeData::recordSize(record->format(), record->analogCount(), record->digitalCount());
    for (int s = 0; s < result.samples && (s + 1) * size <= bytes.size(); ++s) {
        const auto* word = reinterpret_cast<const uchar*>(bytes.constData() + s * size + 8 + 2 * record->analogCount());
        result.contact.push_back(qFromLittleEndian<quint16>(word) & 1);
    }
    result.ok = int(result.contact.size()) == result.samples;
    return result;
}

struct Phasor {
    double rms = 0.0;
    double degrees = 0.0; // of x = √2·rms·sin(2πft + φ), t from the record's first sample
};

// The component at `frequency` over `count` samples from `first` (whole periods).
inline Phasor component(const std::vector<double>& values, int first, int count, double rate, double frequency)
{
    constexpr double kPi = 3.14159265358979323846;
    double re = 0.0;
    double im = 0.0;
    for (int k = first; k < first + count; ++k) {
        const double angle = 2.0 * kPi * frequency * k / rate;
        re += values[std::size_t(k)] * std::cos(angle);
        im -= values[std::size_t(k)] * std::sin(angle);
    }
    re *= 2.0 / count;
    im *= 2.0 / count;
    Phasor p;
    p.rms = std::hypot(re, im) / std::sqrt(2.0);
    double degrees = std::atan2(im, re) * 180.0 / kPi + 90.0;
    while (degrees > 180.0)
        degrees -= 360.0;
    while (degrees <= -180.0)
        degrees += 360.0;
    p.degrees = degrees;
    return p;
}

// The angle from a to b, in -180 … 180.
inline double angleBetween(double a, double b)
{
    double d = std::fmod(b - a, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

// The samples at which the contact takes a new value (the first sample's value is no change).
inline std::vector<int> contactChanges(const Record& record)
{
    std::vector<int> changes;
    for (std::size_t s = 1; s < record.contact.size(); ++s) {
        if (record.contact[s] != record.contact[s - 1])
            changes.push_back(int(s));
    }
    return changes;
}

} // namespace RecordReadBack
