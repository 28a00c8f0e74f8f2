#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class ComtradeRecord;
class ComtradeTimeAxis;

// Something in a recording that plays otherwise than its maker may expect, said as a warning
// rather than passed over in silence: the reader copes with each, but the engineer should know.
struct ComtradeOddity {
    enum class Kind {
        // A rate line of NaN, an infinity or a negative rate: the samples are timed by their
        // stamps instead.
        RateNotUsable,
        // A channel whose multiplier or offset is no number: every value is missing and the
        // channel plays 0.
        ScaleNotANumber,
        // Time stamps farther apart than a few of the recording's usual intervals, or, where the
        // rates time the samples, than a few of the rates' intervals: a pause of the recorder
        // that the rates play as if it had not been.
        TimestampGap,
        // A part sampled too slowly to carry the waveform of the line frequency: recorders keep
        // slow parts as magnitudes (RMS values), which played as a waveform are no signal.
        SlowPart,
    };

    Kind kind = Kind::RateNotUsable;
    int index = 0;            // the rate line (from 1), or the channel's index as written
    QString channel;          // the channel's name (ScaleNotANumber)
    double rate = 0.0;        // as written (RateNotUsable), the part's rate (SlowPart)
    qint64 firstSample = 0;   // SlowPart: the part's samples, from 1; TimestampGap: the sample after the longest gap
    qint64 lastSample = 0;
    double seconds = 0.0;     // TimestampGap: the longest gap
    double at = 0.0;          // TimestampGap: where it begins, seconds from the first sample
    double interval = 0.0;    // TimestampGap: the usual interval
    int count = 0;            // TimestampGap: how many gaps there are
    bool timedByRates = false; // TimestampGap: the rates time the samples, the gaps are not played
};

namespace ComtradeOddities {

// A part with fewer samples per cycle of the line frequency carries no waveform worth playing:
// 200 Hz of RMS values at 50 Hz is 4 a cycle, a waveform recorder's slowest rate 12 or more.
constexpr double kWaveformSamplesPerCycle = 10.0;
// A step between time stamps longer than this many usual intervals is a gap: a few samples
// lost, or a recorder that paused.
constexpr double kGapIntervals = 4.0;
// The line frequency a configuration without a usable one is taken to have.
constexpr double kDefaultLineFrequency = 50.0;

// What the configuration alone shows: unusable rates, scales that are no number, slow parts
// of the stated samples.
std::vector<ComtradeOddity> ofConfiguration(const ComtradeRecord& record);
// What the samples' times show where the stamps time them: gaps, and a recording sampled too
// slowly as a whole. Where the rates time them, the data file's stamps (microseconds, NaN where
// missing; none for a recording read a stretch at a time) are held against the rates: a stamp
// more than kGapIntervals of the rate's intervals after the one before is a gap the rates do not
// play. Stamps that are missing or do not increase say nothing (many recorders write zeros).
std::vector<ComtradeOddity> ofTimeAxis(const ComtradeTimeAxis& axis, const ComtradeRecord& record,
                                       const std::vector<double>& stamps = {});

// In English, for the command line and the log.
QString text(const ComtradeOddity& oddity);
// In Russian, for the channel dialog.
QString message(const ComtradeOddity& oddity);

} // namespace ComtradeOddities
