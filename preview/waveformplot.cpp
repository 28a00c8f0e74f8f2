/*
 * Turns a reduced waveform into what a picture draws: lanes with scales, traces placed in them,
 * step marks and contact spans. A manual test gets three fixed lanes shared by its signals, a
 * recording one lane and one trace per channel; with nothing to draw, the plot carries a message
 * instead. Lane scales follow the visible traces, so they are worked out again when visibility
 * changes. Finer points for a stretch are held beside the overview and used when they cover the
 * whole window asked for.
 */
#include "preview/waveformplot.h"

#include "hardware/signalassignment.h"
#include "preview/comtradewaveform.h"
#include "preview/manualwaveform.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>


// Both voltage sets share the phase colours, R with A, S with B and T with C; the null current
// falls through to neutral. Without a default label, a compiler can warn about a signal missing
// here.
WaveformPlot::Colour WaveformPlot::colourOf(OutputSignal signal)
{
    switch (signal) {
    case OutputSignal::CurrentA:
    case OutputSignal::VoltageA:
    case OutputSignal::VoltageR:
        return WaveformPlot::Colour::PhaseA;
    case OutputSignal::CurrentB:
    case OutputSignal::VoltageB:
    case OutputSignal::VoltageS:
        return WaveformPlot::Colour::PhaseB;
    case OutputSignal::CurrentC:
    case OutputSignal::VoltageC:
    case OutputSignal::VoltageT:
        return WaveformPlot::Colour::PhaseC;
    case OutputSignal::CurrentNull:
        break;
    }
    return WaveformPlot::Colour::Neutral;
}

namespace {

// The numbers are indices into the lanes ofManual builds, so the two must change together. The
// comparison relies on R, S and T following the other voltages in the enum.
int laneOf(OutputSignal signal)
{
    if (!isVoltage(signal))
        return 0;
    return signal >= OutputSignal::VoltageR ? 2 : 1;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("WaveformPlot", text);
}

} // namespace

double WaveformPlot::niceCeiling(double x)
{
    if (!(x > 0.0) || !std::isfinite(x))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // The tolerance keeps a rounding error from doubling the scale: 100.00000000001 still
        // gives 100, not 200.
        if (m * power >= x * (1.0 - 1e-12))
            return m * power;
    }
    return 10.0 * power;
}

WaveformPlot WaveformPlot::withMessage(const QString& message)
{
    WaveformPlot plot;
    plot.mMessage = message;
    return plot;
}

WaveformPlot WaveformPlot::ofManual(const ManualWaveform& waveform)
{
    WaveformPlot plot;
    plot.mDuration = waveform.duration();
    if (waveform.sampleCount() == 0) {
        plot.mMessage = tr("В тесте нет воздействий, которые будут выполнены");
        return plot;
    }
    plot.mLanes = {
        Lane{tr("Токи"), tr("А"), 1.0, 1.0},
        Lane{tr("Напряжения ABC"), tr("кВ"), 1000.0, 1.0},
        Lane{tr("Напряжения RST"), tr("кВ"), 1000.0, 1.0},
    };
    for (OutputSignal signal : kAllOutputSignals) {
        Trace trace;
        trace.label = QString::fromLatin1(signalAssignment(signal).name);
        trace.lane = laneOf(signal);
        trace.colour = colourOf(signal);
        trace.dashed = signal >= OutputSignal::VoltageR;
        trace.highlighted = true;
        trace.overview = waveform.overview()[std::size_t(signalIndex(signal))];
        // A signal that is 0 throughout starts hidden, and a lane with only such signals takes no
        // room.
        trace.visible = trace.overview.peak() > 0.0;
        plot.mTraces.push_back(std::move(trace));
    }
    for (const ManualWaveformSource::PlayedStep& played : waveform.playedSteps()) {
        // A step without samples would put its mark on top of the next one's. Numbers count the
        // test's steps from 1, so they jump over those left out.
        if (played.samples > 0)
            plot.mStepMarks.push_back(StepMark{played.stepIndex + 1, double(played.first) / ManualWaveformSource::kSampleRate});
    }
    plot.mContact = ContactTrace::ofSteps(waveform.steps(), waveform.timeline());
    plot.rescale();
    return plot;
}

WaveformPlot WaveformPlot::ofRecording(const ComtradeWaveform& waveform, const ComtradeSignal& signal)
{
    WaveformPlot plot;
    if (!waveform.problem().isEmpty()) {
        plot.mMessage = waveform.problem();
        return plot;
    }
    plot.mDuration = waveform.duration();
    if (waveform.channels().empty()) {
        plot.mMessage = tr("В записи нет аналоговых каналов");
        return plot;
    }
    for (std::size_t i = 0; i < waveform.channels().size(); ++i) {
        const ComtradeWaveform::Channel& channel = waveform.channels()[i];
        plot.mLanes.push_back(Lane{channel.name, channel.unit, 1.0, 1.0});
        Trace trace;
        trace.label = channel.name;
        trace.lane = int(i);
        if (i < waveform.overview().size())
            trace.overview = waveform.overview()[i];
        plot.mTraces.push_back(std::move(trace));
        // Kept apart from the lane titles, which setChosen rewrites.
        plot.mChannelNames.push_back(channel.name);
    }
    plot.mContact = ContactTrace::ofRecording(signal, plot.mDuration);
    plot.setChosen(signal);
    plot.rescale();
    return plot;
}

// Needs the duration, lanes, traces and channel names in place. It may be called again for a new
// choice: titles are rebuilt from the channel names, so output names don't pile up.
void WaveformPlot::setChosen(const ComtradeSignal& signal)
{
    mPlayed.reset();
    if (signal.playFrom || signal.playTo) {
        const double from = std::clamp(signal.playFrom.value_or(0.0), 0.0, mDuration);
        // The end is held at or after the start: in a recording of 10 s, a start of 4 and an end
        // of 2 give an empty stretch at 4.
        mPlayed = Stretch{from, std::clamp(signal.playTo.value_or(mDuration), from, mDuration)};
    }
    for (std::size_t i = 0; i < mChannelNames.size() && i < mTraces.size(); ++i) {
        QStringList outputs;
        WaveformPlot::Colour colour = Colour::Muted;
        for (const SignalAssignment& assignment : kSignalAssignments) {
            // An unnamed channel matches nothing; otherwise it would match each output whose
            // channel name is empty. One channel may feed several outputs, and the first in the
            // table gives the colour.
            if (QString::fromUtf8(signal.channel(assignment.signal)) != mChannelNames[i] || mChannelNames[i].isEmpty())
                continue;
            if (outputs.isEmpty())
                colour = colourOf(assignment.signal);
            outputs << QString::fromLatin1(assignment.name);
        }
        Trace& trace = mTraces[i];
        trace.highlighted = !outputs.isEmpty();
        trace.colour = colour;
        mLanes[std::size_t(trace.lane)].title =
            outputs.isEmpty() ? mChannelNames[i] : QStringLiteral("%1: %2").arg(outputs.join(QStringLiteral(", ")), mChannelNames[i]);
    }
}

void WaveformPlot::setTraceVisible(int trace, bool visible)
{
    if (trace < 0 || std::size_t(trace) >= mTraces.size())
        return;
    mTraces[std::size_t(trace)].visible = visible;
    rescale();
}

// Positions in the result are places on the picture, the values are lane indices; they differ once
// a lane above is hidden.
std::vector<int> WaveformPlot::shownLanes() const
{
    std::vector<int> shown;
    for (std::size_t lane = 0; lane < mLanes.size(); ++lane) {
        if (std::any_of(mTraces.begin(), mTraces.end(),
                        [lane](const Trace& t) { return t.visible && std::size_t(t.lane) == lane; }))
            shown.push_back(int(lane));
    }
    return shown;
}

void WaveformPlot::rescale()
{
    std::vector<double> peaks(mLanes.size(), 0.0);
    for (const Trace& trace : mTraces) {
        if (trace.visible)
            peaks[std::size_t(trace.lane)] = std::max(peaks[std::size_t(trace.lane)], trace.overview.peak());
    }
    // Peaks are in primary units and the scale in the lane's unit: 8160 V over 1000 is 8.16, which
    // gives a scale of 10 kV. A lane with nothing visible gets 1.
    for (std::size_t lane = 0; lane < mLanes.size(); ++lane)
        mLanes[lane].scale = niceCeiling(peaks[lane] / mLanes[lane].unitValue);
}

void WaveformPlot::setDetail(double from, double to, std::vector<TracePoints> points)
{
    // Points are looked up by trace index, so a set of another size is refused and the earlier
    // detail stays.
    if (points.size() != mTraces.size())
        return;
    mDetailFrom = from;
    mDetailTo = to;
    mDetail = std::move(points);
}

void WaveformPlot::clearDetail()
{
    mDetail.clear();
    mDetailTo = mDetailFrom - 1.0;
}

bool WaveformPlot::hasDetailFor(double from, double to) const
{
    return !mDetail.empty() && mDetailFrom <= from && mDetailTo >= to;
}

// The index is not checked. The reference points into the plot, so it must not be kept across
// setDetail or clearDetail.
const TracePoints& WaveformPlot::points(int trace, double from, double to) const
{
    if (hasDetailFor(from, to))
        return mDetail[std::size_t(trace)];
    return mTraces[std::size_t(trace)].overview;
}
