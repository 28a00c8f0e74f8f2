/*
 * Finds what in a recording may play differently than expected and words each finding in English
 * or Russian. ofConfiguration() needs the configuration alone; ofTimeAxis() needs the finished
 * time axis and branches on what timed the samples: with rates it holds the file's stamps against
 * them, with stamps it measures their steps against the median. Both return ComtradeOddity values,
 * whose kind tells text() and message() which fields to use. Sample numbers are stored from 1,
 * while the loops count from 0.
 */
#include "comtrade/comtradeoddities.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtradetimeaxis.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// A frequency of 0 would put the slowness limit at 0, and no positive rate could fall below it.
double lineFrequencyOf(const ComtradeRecord& record)
{
    return record.lineFrequency() > 0 ? double(record.lineFrequency()) : ComtradeOddities::kDefaultLineFrequency;
}

// The limit itself passes: at 50 Hz it is 10 * 50 = 500 Hz, so 499 Hz is too slow and 500 Hz is
// not.
bool tooSlow(double rate, const ComtradeRecord& record)
{
    return rate < ComtradeOddities::kWaveformSamplesPerCycle * lineFrequencyOf(record);
}

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Times are differences of stamps, and a rate from the stamps their reciprocal: the last digits
// are rounding, six say them.
QString sixDigits(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

namespace ComtradeOddities {

std::vector<ComtradeOddity> ofConfiguration(const ComtradeRecord& record)
{
    std::vector<ComtradeOddity> found;
    // With nrates 0 a rate line may still be present to state the last sample; its rate times
    // nothing, so it is not judged.
    if (record.nrates() > 0) {
        for (int i = 0; i < record.ratesCount(); ++i) {
            const double rate = record.sampleRate(i);
            if (!std::isfinite(rate) || rate < 0.0) {
                ComtradeOddity oddity;
                oddity.kind = ComtradeOddity::Kind::RateNotUsable;
                oddity.index = i + 1;
                oddity.rate = rate;
                found.push_back(oddity);
            }
        }
    }
    for (const ComtradeAnalogChannel* channel : record.analogChannels()) {
        if (std::isnan(channel->multiplier()) || std::isnan(channel->offset())) {
            ComtradeOddity oddity;
            oddity.kind = ComtradeOddity::Kind::ScaleNotANumber;
            oddity.index = channel->index();
            oddity.channel = channel->name();
            found.push_back(oddity);
        }
    }
    if (record.ratesTimeSamples()) {
        for (const ComtradeTimeAxis::Segment& s : ComtradeTimeAxis::segments(record, record.statedSampleCount())) {
            if (!tooSlow(s.rate, record))
                continue;
            ComtradeOddity oddity;
            oddity.kind = ComtradeOddity::Kind::SlowPart;
            oddity.rate = s.rate;
            // Segments count from 0: first 200 and count 100 become samples 201 to 300.
            oddity.firstSample = s.first + 1;
            oddity.lastSample = s.first + s.count;
            found.push_back(oddity);
        }
    }
    return found;
}

namespace {

// Where the rates time the samples: the stamps' steps against the rates' steps.
std::vector<ComtradeOddity> stampsAgainstRates(const ComtradeTimeAxis& axis, const ComtradeRecord& record,
                                               const std::vector<double>& stamps)
{
    std::vector<ComtradeOddity> found;
    const std::vector<double>& times = axis.times();
    // The loop below pairs both lists by index, so they must be equally long; the default empty
    // list of stamps ends here.
    if (stamps.size() != times.size() || times.size() < 2)
        return found;
    QString error;
    const ComtradeTimeAxis stamped = ComtradeTimeAxis::fromTimestamps(stamps, record.timeMultiplier(), &error);
    if (!error.isEmpty())
        return found;
    ComtradeOddity gap;
    gap.kind = ComtradeOddity::Kind::TimestampGap;
    gap.timedByRates = true;
    for (std::size_t s = 1; s < times.size(); ++s) {
        const double rated = times[s] - times[s - 1];
        const double step = stamped.times()[s] - stamped.times()[s - 1];
        // Negated so that a NaN step is skipped, not counted. At 1000 Hz the rate's step is 0.001
        // s: stamps 0.010 s apart exceed 4 * 0.001 s and count, stamps 0.003 s apart do not.
        if (!(step > kGapIntervals * rated))
            continue;
        ++gap.count;
        // One entry stands for all gaps: the count covers each, the other fields describe the
        // longest, and of equal ones the first. The interval is taken at that place because parts
        // may have different rates.
        if (step > gap.seconds) {
            gap.seconds = step;
            gap.at = stamped.times()[s - 1];
            gap.firstSample = qint64(s) + 1;
            gap.interval = rated;
        }
    }
    if (gap.count > 0)
        found.push_back(gap);
    return found;
}

} // namespace

std::vector<ComtradeOddity> ofTimeAxis(const ComtradeTimeAxis& axis, const ComtradeRecord& record,
                                       const std::vector<double>& stamps)
{
    std::vector<ComtradeOddity> found;
    const std::vector<double>& times = axis.times();
    if (axis.source() == ComtradeTimeAxis::Source::Rates)
        return stampsAgainstRates(axis, record, stamps);
    if (axis.source() != ComtradeTimeAxis::Source::Timestamps || times.size() < 2)
        return found;
    std::vector<double> intervals(times.size() - 1);
    for (std::size_t s = 1; s < times.size(); ++s)
        intervals[s - 1] = times[s] - times[s - 1];
    // The median: a few long gaps do not move it, as they would move a mean.
    std::vector<double> sorted = intervals;
    // nth_element() reorders its list, hence the copy: the intervals must stay in time order to
    // locate the gaps. For steps of 1, 1 and 20 ms the element at 3 / 2 = 1 is 1 ms, and 20 ms
    // exceeds the limit of 4 ms; the mean, 7.3 ms, would set the limit at 29 ms and miss the gap.
    // With an even number of steps this is the upper of the two middle ones.
    const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double usual = *middle;
    sorted = std::vector<double>();

    ComtradeOddity gap;
    gap.kind = ComtradeOddity::Kind::TimestampGap;
    gap.interval = usual;
    for (std::size_t s = 0; s < intervals.size(); ++s) {
        if (!(intervals[s] > kGapIntervals * usual))
            continue;
        ++gap.count;
        if (intervals[s] > gap.seconds) {
            gap.seconds = intervals[s];
            gap.at = times[s];
            // intervals[s] lies between samples s and s + 1 counted from 0, so the sample after it
            // is s + 2 counted from 1: a gap at s = 2 is before sample 4.
            gap.firstSample = qint64(s) + 2;
        }
    }
    if (gap.count > 0)
        found.push_back(gap);
    // The median speaks for the whole recording: a usual step of 0.005 s gives 200 Hz, below the
    // 500 Hz limit at 50 Hz, and one entry then covers all samples.
    const double rate = 1.0 / usual;
    if (tooSlow(rate, record)) {
        ComtradeOddity slow;
        slow.kind = ComtradeOddity::Kind::SlowPart;
        slow.rate = rate;
        slow.firstSample = 1;
        slow.lastSample = qint64(times.size());
        found.push_back(slow);
    }
    return found;
}

QString text(const ComtradeOddity& oddity)
{
    switch (oddity.kind) {
    case ComtradeOddity::Kind::RateNotUsable:
        return QStringLiteral("Sample rate %1 (rate line %2) is no usable rate; the samples are timed by their time stamps")
            .arg(number(oddity.rate))
            .arg(oddity.index);
    case ComtradeOddity::Kind::ScaleNotANumber:
        // The name goes in last, so that a "%1" within it is not taken for a placeholder by a
        // later arg().
        return QStringLiteral("Channel %1 (%2): the multiplier or offset is not a number; every value is missing and it plays 0")
            .arg(oddity.index)
            .arg(oddity.channel);
    case ComtradeOddity::Kind::TimestampGap:
        if (oddity.timedByRates) {
            // Here %3 is the longest gap and %4 the interval; the wording for stamps below has
            // them the other way round, so the argument orders differ.
            return QStringLiteral("Time stamps leave %1 gap(s) longer than %2 intervals of the sample rate; the longest, %3 s "
                                  "where the rate gives %4 s, before sample %5 at %6 s; the rates time the samples, so the "
                                  "gaps are not played")
                .arg(oddity.count)
                .arg(number(kGapIntervals), sixDigits(oddity.seconds), sixDigits(oddity.interval))
                .arg(oddity.firstSample)
                .arg(sixDigits(oddity.at));
        }
        return QStringLiteral("Time stamps leave %1 gap(s) longer than %2 usual intervals of %3 s; the longest, %4 s, before sample %5 at %6 s")
            .arg(oddity.count)
            .arg(number(kGapIntervals), sixDigits(oddity.interval), sixDigits(oddity.seconds))
            .arg(oddity.firstSample)
            .arg(sixDigits(oddity.at));
    case ComtradeOddity::Kind::SlowPart:
        return QStringLiteral("Samples %1-%2 at %3 Hz are too slow for a waveform (fewer than %4 a cycle); likely magnitudes such as RMS values")
            .arg(oddity.firstSample)
            .arg(oddity.lastSample)
            .arg(sixDigits(oddity.rate), number(kWaveformSamplesPerCycle));
    }
    return QString();
}

// Covers the same kinds as text() but says less: the gap threshold, the interval and the samples
// per cycle are left out. Translations are looked up by context and source string, so a changed
// wording no longer matches an existing translation.
QString message(const ComtradeOddity& oddity)
{
    switch (oddity.kind) {
    case ComtradeOddity::Kind::RateNotUsable:
        return QCoreApplication::translate("ComtradeOddities",
                                           "Частота дискретизации %1 (строка частот %2) непригодна: отсчёты идут по меткам времени")
            .arg(number(oddity.rate))
            .arg(oddity.index);
    case ComtradeOddity::Kind::ScaleNotANumber:
        return QCoreApplication::translate("ComtradeOddities",
                                           "Канал %1 «%2»: множитель или смещение не число, все значения отсутствуют, канал выдаёт 0")
            .arg(oddity.index)
            .arg(oddity.channel);
    case ComtradeOddity::Kind::TimestampGap:
        if (oddity.timedByRates) {
            return QCoreApplication::translate("ComtradeOddities",
                                               "Пропуски в метках времени: %1, самый длинный %2 с перед отсчётом %3 (%4 с "
                                               "от начала); отсчёты идут по частоте дискретизации, пропуски не воспроизводятся")
                .arg(oddity.count)
                .arg(sixDigits(oddity.seconds))
                .arg(oddity.firstSample)
                .arg(sixDigits(oddity.at));
        }
        return QCoreApplication::translate("ComtradeOddities",
                                           "Пропуски в метках времени: %1, самый длинный %2 с перед отсчётом %3 (%4 с от начала)")
            .arg(oddity.count)
            .arg(sixDigits(oddity.seconds))
            .arg(oddity.firstSample)
            .arg(sixDigits(oddity.at));
    case ComtradeOddity::Kind::SlowPart:
        return QCoreApplication::translate("ComtradeOddities",
                                           "Отсчёты %1–%2 с частотой %3 Гц: слишком редко для формы сигнала, "
                                           "вероятно, это действующие значения")
            .arg(oddity.firstSample)
            .arg(oddity.lastSample)
            .arg(sixDigits(oddity.rate));
    }
    return QString();
}

} // namespace ComtradeOddities
