#pragma once

#include <vector>

// The stretch of a test's time axis a waveform picture shows, and how it moves: zooming keeps
// the time under the pointer where it is, panning moves by a share of the view, and the window
// never leaves the test nor gets shorter than a millisecond.
class TimeWindow {
public:
    static constexpr double kShortestSpan = 0.001;

    // The whole test; a test of no duration shows a window of the shortest span.
    void setDuration(double seconds);
    double duration() const { return mDuration; }

    double from() const { return mFrom; }
    double to() const { return mTo; }
    double span() const { return mTo - mFrom; }
    bool showsAll() const;

    void showAll();
    // factor below 1 zooms in; the time `anchor` stays where it is on the screen.
    void zoom(double factor, double anchor);
    void pan(double seconds);
    void show(double from, double to);

    // Times with round values to mark the axis with, at most about `count` of them.
    std::vector<double> ticks(int count) const;
    // The step between marks: 1, 2 or 5 times a power of ten, at least `rough`.
    static double niceStep(double rough);

private:
    void clampToTest();

    double mDuration = 0.0;
    double mFrom = 0.0;
    double mTo = kShortestSpan;
};
