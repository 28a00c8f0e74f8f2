#pragma once

#include "model/project.h"
#include "preview/contacttrace.h"
#include "preview/tracepoints.h"

#include <QString>

#include <optional>
#include <vector>

class ComtradeWaveform;
class ManualWaveform;

// What a waveform picture shows and how: lanes of signals over one time axis, each lane on a
// scale of its own (symmetric about 0, a round value at its edge, taken from the signals shown
// in it over the whole test), which signals show, the step boundaries with their numbers, and
// after a run the block contact's states. It holds the reduced copy of the whole test and, once
// the user zooms in, a more detailed copy of the stretch in view.
class WaveformPlot {
public:
    enum class Colour { PhaseA, PhaseB, PhaseC, Neutral, Muted };

    struct Lane {
        QString title;
        QString unit;
        double unitValue = 1.0; // primary units (A, V, or the recording's) per unit shown
        double scale = 1.0;     // in units shown: the lane spans −scale … scale
    };

    struct Trace {
        QString label;
        int lane = 0;
        Colour colour = Colour::Muted;
        bool dashed = false;
        bool highlighted = false;
        bool visible = true;
        TracePoints overview;
    };

    struct StepMark {
        int number; // as the step table numbers the step
        double time;
    };

    // A stretch of the recording, in its seconds from the first sample.
    struct Stretch {
        double from;
        double to;
    };

    WaveformPlot() = default;
    // A picture with nothing but a line of text in it.
    static WaveformPlot withMessage(const QString& message);
    // The ten signals in three lanes (currents in A, each voltage set in kV), traces in
    // OutputSignal order; a signal that is 0 over the whole test starts hidden. The played
    // steps are marked, and the contact's states are taken from the steps' records.
    static WaveformPlot ofManual(const ManualWaveform& waveform);
    // One lane per analog channel in file order, the channels the test plays highlighted.
    static WaveformPlot ofRecording(const ComtradeWaveform& waveform, const ComtradeSignal& signal);

    // The outputs a channel plays on: lane titles "IA, IB: name", colours by phase, highlights;
    // and the stretch of the recording the test plays.
    void setChosen(const ComtradeSignal& signal);
    // The stretch a recording's test plays (within the recording), where it plays less than
    // the whole; none for the whole recording and for manual steps.
    const std::optional<Stretch>& played() const { return mPlayed; }

    const QString& message() const { return mMessage; }
    double duration() const { return mDuration; }
    const std::vector<Lane>& lanes() const { return mLanes; }
    const std::vector<Trace>& traces() const { return mTraces; }
    const std::vector<StepMark>& stepMarks() const { return mStepMarks; }
    const std::vector<ContactSpan>& contact() const { return mContact; }
    void setContact(std::vector<ContactSpan> spans) { mContact = std::move(spans); }

    // Showing or hiding a signal rescales its lane to the signals that remain.
    void setTraceVisible(int trace, bool visible);
    // The lanes with a visible signal, in order.
    std::vector<int> shownLanes() const;

    // A more detailed copy of [from, to), one per trace.
    void setDetail(double from, double to, std::vector<TracePoints> points);
    void clearDetail();
    // The points to draw for a window: the detailed copy where it covers the window, the
    // reduced copy of the whole test otherwise.
    const TracePoints& points(int trace, double from, double to) const;
    bool hasDetailFor(double from, double to) const;

    // The round value at or above x a scale ends at: 1, 2, 2.5 or 5 times a power of ten.
    static double niceCeiling(double x);
    // The colour of a signal's phase: A, B and C of every set, and the zero-sequence current.
    static Colour colourOf(OutputSignal signal);

private:
    void rescale();

    QString mMessage;
    double mDuration = 0.0;
    std::vector<Lane> mLanes;
    std::vector<Trace> mTraces;
    std::vector<StepMark> mStepMarks;
    std::vector<ContactSpan> mContact;
    std::optional<Stretch> mPlayed;
    double mDetailFrom = 0.0;
    double mDetailTo = -1.0;
    std::vector<TracePoints> mDetail;
    // Channel names of a recording's traces, for setChosen.
    std::vector<QString> mChannelNames;
};
