/*
 * Turns the output samples of ten signals into the level of one contact, a sample per call of
 * step(). Each call slides an RMS window for every signal, has logicalState() decide whether the
 * device has operated, then lays contact bounce and the idle polarity over that answer. The
 * constructor converts delays, pattern events and bounce times to samples, so the running sample
 * count is the only clock.
 */
#include "platform/sim/deviceundertest.h"

#include "platform/vmk70api/vmk70api.h"

#include <algorithm>
#include <cmath>

namespace vmksim {

namespace {

bool measuresAbovePickup(const ProtectionElement& e)
{
    return e.kind != ElementKind::Undervoltage;
}

// Any of its signals beyond the pickup.
bool pickedUp(const ProtectionElement& e, const std::array<double, kSignalCount>& rms)
{
    const bool above = measuresAbovePickup(e);
    for (int s : e.inputs) {
        if (above ? rms[s] > e.pickup : rms[s] < e.pickup)
            return true;
    }
    return false;
}

// All of its signals back past pickup × reset ratio.
bool droppedOff(const ProtectionElement& e, const std::array<double, kSignalCount>& rms)
{
    const bool above = measuresAbovePickup(e);
    // Between this level and the pickup neither test holds, which gives the hysteresis: with
    // pickup 100 and ratio 0.95 an element picks up above 100 and drops off only below 95.
    const double level = e.pickup * e.resetRatio;
    for (int s : e.inputs) {
        if (!(above ? rms[s] < level : rms[s] > level))
            return false;
    }
    return true;
}

} // namespace

// The window spans one nominal cycle, 200 samples at 10000 Hz and 50 Hz, and at least one sample
// because step() divides by its length.
DeviceUnderTest::DeviceUnderTest(const DeviceSpec& spec, double sampleRate)
    : mSpec(spec)
    , mRate(sampleRate)
    , mWindow(std::max(1, static_cast<int>(std::lround(sampleRate / spec.nominalFrequency))))
{
    for (auto& ring : mSquares)
        ring.assign(static_cast<size_t>(mWindow), 0);
    for (const ProtectionElement& e : spec.elements) {
        ElementState s;
        s.spec = e;
        s.operateDelay = toSamples(e.operateDelayMs, false);
        s.resetDelay = toSamples(e.resetDelayMs, false);
        mElements.push_back(s);
    }
    for (const PatternEvent& e : spec.pattern)
        mEvents.emplace_back(toSamples(e.at, e.inSamples), e.level);
    // The sort is stable, so of several events at one sample the last listed sets the level.
    std::stable_sort(mEvents.begin(), mEvents.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (double b : spec.bounce)
        mBounce.push_back(std::max<int64_t>(1, toSamples(b, spec.bounceInSamples)));
    mPatternLevel = spec.level;
    mLogical = spec.model == DeviceModel::Protection ? false : spec.level != 0;
}

int64_t DeviceUnderTest::toSamples(double value, bool inSamples) const
{
    // Sample counts lose their fraction, while milliseconds round to the nearest sample: 2.5 ms at
    // 10000 Hz gives 25.
    return inSamples ? static_cast<int64_t>(value) : static_cast<int64_t>(std::llround(value * mRate / 1000.0));
}

void DeviceUnderTest::adoptHistory(const DeviceUnderTest& previous)
{
    // Taken even when the windows differ in length and cannot be copied, so that pattern events
    // keep their place in the run. Element timers and operated states are not carried over.
    mSample = previous.mSample;
    if (previous.mWindow != mWindow)
        return;
    mSquares = previous.mSquares;
    mSums = previous.mSums;
    mWindowPos = previous.mWindowPos;
    // Stops short of an event due exactly at mSample, which the next step() applies through
    // logicalState().
    while (mNextEvent < mEvents.size() && mEvents[mNextEvent].first < mSample)
        mPatternLevel = mEvents[mNextEvent++].second;
}

bool DeviceUnderTest::logicalState(const std::array<double, kSignalCount>& rms)
{
    switch (mSpec.model) {
    case DeviceModel::Fixed:
        return mSpec.level != 0;
    case DeviceModel::Pattern:
        while (mNextEvent < mEvents.size() && mEvents[mNextEvent].first <= mSample)
            mPatternLevel = mEvents[mNextEvent++].second;
        return mPatternLevel != 0;
    case DeviceModel::Protection:
        break;
    }
    bool any = false;
    // Every element is stepped even after one has operated, since each keeps its own timers.
    for (ElementState& e : mElements) {
        if (e.spec.curve)
            stepInverseTime(e, rms);
        else
            stepDefiniteTime(e, rms);
        any = any || e.operated;
    }
    return any;
}

void DeviceUnderTest::stepDefiniteTime(ElementState& e, const std::array<double, kSignalCount>& rms)
{
    const bool awaited = e.operated ? droppedOff(e.spec, rms) : pickedUp(e.spec, rms);
    if (!awaited) {
        e.held = 0;
        return;
    }
    ++e.held;
    // The comparison is strict, so a delay of 3 operates on the fourth consecutive sample, three
    // periods after the first; a delay of 0 acts on the first.
    if (e.held > (e.operated ? e.resetDelay : e.operateDelay)) {
        e.operated = !e.operated;
        e.held = 0;
    }
}

void DeviceUnderTest::stepInverseTime(ElementState& e, const std::array<double, kSignalCount>& rms)
{
    if (e.operated) {
        stepDefiniteTime(e, rms);
        return;
    }
    // The sample periods before this one have reached the curve's time: it operates at this
    // sample, whatever the current does now, as a definite-time element does after its delay.
    if (e.integral.complete()) {
        e.operated = true;
        e.held = 0;
        // Left in place, the full integral would make the element operate again right after its
        // reset.
        e.integral.clear();
        return;
    }
    if (pickedUp(e.spec, rms)) {
        double highest = 0.0;
        for (int s : e.spec.inputs)
            highest = std::max(highest, rms[s]);
        // The highest input sets the pace: inputs of 2, 3 and 1.5 with pickup 1 give a multiple of
        // 3.
        e.integral.add(inverseOperateSeconds(*e.spec.curve, e.spec.tms, highest / e.spec.pickup) * mRate);
        e.held = 0;
    } else if (droppedOff(e.spec, rms)) {
        // Definite-time reset: what was counted is kept until the current has stayed below the
        // reset level for the reset delay, then it is all gone at once.
        if (++e.held > e.resetDelay) {
            e.integral.clear();
            e.held = 0;
        }
    } else {
        // Between the reset level and the pickup the count neither grows nor goes.
        e.held = 0;
    }
}

int DeviceUnderTest::step(const std::array<int32_t, kSignalCount>& codes, const std::array<double, kSignalCount>& rangeVolts)
{
    std::array<double, kSignalCount> rms{};
    for (int s = 0; s < kSignalCount; ++s) {
        const int64_t square = static_cast<int64_t>(codes[s]) * codes[s];
        // The square leaving the window is subtracted before its slot is overwritten; integer
        // arithmetic keeps the sum free of drift.
        mSums[s] += square - mSquares[s][mWindowPos];
        mSquares[s][mWindowPos] = square;
        rms[s] = std::sqrt(static_cast<double>(mSums[s]) / mWindow) * rangeVolts[s] / VMK70_DAC_CODE_MAX;
    }
    if (++mWindowPos == mWindow)
        mWindowPos = 0;

    const bool logical = logicalState(rms);
    if (logical != mLogical) {
        mLogical = logical;
        mBouncePhase = 0;
        mBounceLeft = mBounce.empty() ? 0 : mBounce[0];
    }
    bool contact = mLogical;
    if (mBounceLeft > 0) {
        // Even phases show the new state, odd phases fall back to the old one.
        if (mBouncePhase % 2 == 1)
            contact = !contact;
        // With bounce {3, 2} the new state shows for three samples, the old one for two, then the
        // new one stays. A further change of state restarts at phase 0.
        if (--mBounceLeft == 0 && ++mBouncePhase < mBounce.size())
            mBounceLeft = mBounce[mBouncePhase];
    }
    ++mSample;
    const int idle = mSpec.model == DeviceModel::Protection ? mSpec.idleLevel : 0;
    return contact ? 1 - idle : idle;
}

} // namespace vmksim
