/*
 * Keeps a window over the time axis between 0 and the whole, which is the duration or
 * kShortestSpan, whichever is longer. zoom(), pan() and show() first move the ends freely, then
 * clampToTest() shifts the window back inside.
 */
#include "preview/timewindow.h"

#include <algorithm>
#include <cmath>

void TimeWindow::setDuration(double seconds)
{
    mDuration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    showAll();
}

bool TimeWindow::showsAll() const
{
    return mFrom <= 0.0 && mTo >= std::max(mDuration, kShortestSpan);
}

void TimeWindow::showAll()
{
    mFrom = 0.0;
    mTo = std::max(mDuration, kShortestSpan);
}

void TimeWindow::zoom(double factor, double anchor)
{
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    const double whole = std::max(mDuration, kShortestSpan);
    const double span = std::clamp(this->span() * factor, kShortestSpan, whole);
    // The anchor's share of the window is kept. In 0 … 10 with factor 0.5 and anchor 4 the share
    // is 0.4, so the window becomes 2 … 7.
    const double share = this->span() > 0.0 ? (anchor - mFrom) / this->span() : 0.0;
    mFrom = anchor - share * span;
    mTo = mFrom + span;
    clampToTest();
}

void TimeWindow::pan(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    mFrom += seconds;
    mTo += seconds;
    clampToTest();
}

void TimeWindow::show(double from, double to)
{
    if (!(to > from))
        return;
    const double whole = std::max(mDuration, kShortestSpan);
    const double span = std::clamp(to - from, kShortestSpan, whole);
    const double middle = (from + to) / 2.0;
    mFrom = middle - span / 2.0;
    mTo = mFrom + span;
    clampToTest();
}

void TimeWindow::clampToTest()
{
    const double whole = std::max(mDuration, kShortestSpan);
    const double span = std::min(this->span(), whole);
    // The span was cut to the whole above, so the upper limit is not below 0, as std::clamp
    // requires.
    mFrom = std::clamp(mFrom, 0.0, whole - span);
    mTo = mFrom + span;
}

double TimeWindow::niceStep(double rough)
{
    if (!(rough > 0.0) || !std::isfinite(rough))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        // A rough step of 0.3 has power 0.1 and gives 0.5. The tolerance keeps a value just above
        // a round step through rounding from jumping to the next one.
        if (m * power >= rough * (1.0 - 1e-12))
            return m * power;
    }
    return 10.0 * power;
}

std::vector<double> TimeWindow::ticks(int count) const
{
    std::vector<double> marks;
    if (count < 1)
        return marks;
    const double step = niceStep(span() / count);
    // Marks are multiples of the step, so errors do not add up: 0.25 … 1.25 with count 5 gives
    // 0.4, 0.6, 0.8, 1.0 and 1.2.
    for (double k = std::ceil(mFrom / step - 1e-9); k * step <= mTo + step * 1e-9; k += 1.0)
        marks.push_back(k * step);
    return marks;
}
