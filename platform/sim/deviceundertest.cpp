/*
 * Turns the codes of ten signals into one contact level per sample. step() keeps a sliding RMS per
 * signal, logicalState() derives the wanted contact state from it or from a fixed level or
 * pattern, and step() then lays bounce and the idle level over that state. The constructor
 * converts times to sample counts once, so the later decisions compare integers only.
 * adoptHistory() belongs between construction and the first step().
 */
#include "platform/sim/deviceundertest.h"

#include "platform/vmk70api/vmk70api.h"

#include <algorithm>
#include <cmath>

namespace vmksim {

DeviceUnderTest::DeviceUnderTest(const DeviceSpec& spec, double sampleRate)
    : mSpec(spec)
    , mRate(sampleRate)
    , mWindow(std::max(1, static_cast<int>(std::lround(sampleRate / spec.nominalFrequency))))
{
    // The rings start full of zeros, so the RMS climbs over the first window: a constant code of
    // 1000 reads as about 707 after half of it.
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
    // Stable, so of several events on the same sample the one listed last in the spec decides the
    // level.
    std::stable_sort(mEvents.begin(), mEvents.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A phase of zero samples would leave mBounceLeft at 0 and cut off the phases after it, hence
    // the minimum of 1.
    for (double b : spec.bounce)
        mBounce.push_back(std::max<int64_t>(1, toSamples(b, spec.bounceInSamples)));
    mPatternLevel = spec.level;
    mLogical = spec.model == DeviceModel::Protection ? false : spec.level != 0;
}

int64_t DeviceUnderTest::toSamples(double value, bool inSamples) const
{
    return inSamples ? static_cast<int64_t>(value) : static_cast<int64_t>(std::llround(value * mRate / 1000.0));
}

void DeviceUnderTest::adoptHistory(const DeviceUnderTest& previous)
{
    mSample = previous.mSample;
    // The ring, its sums and its position only fit a window of the same length. Element states are
    // not taken over in either case: the new elements start unoperated.
    if (previous.mWindow != mWindow)
        return;
    mSquares = previous.mSquares;
    mSums = previous.mSums;
    mWindowPos = previous.mWindowPos;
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
    for (ElementState& e : mElements) {
        const bool over = e.spec.kind == ElementKind::Overcurrent;
        bool awaited;
        if (!e.operated) {
            // Operates when any of its signals is beyond the pickup.
            awaited = false;
            for (int s : e.spec.inputs)
                awaited = awaited || (over ? rms[s] > e.spec.pickup : rms[s] < e.spec.pickup);
        } else {
            // Resets when all of its signals are back past pickup x reset ratio.
            const double level = e.spec.pickup * e.spec.resetRatio;
            awaited = true;
            for (int s : e.spec.inputs)
                awaited = awaited && (over ? rms[s] < level : rms[s] > level);
        }
        if (awaited) {
            ++e.held;
            // The delay must be exceeded: with 0 the element flips on the first matching sample,
            // with 3 on the fourth. One sample that does not match restarts the count.
            if (e.held > (e.operated ? e.resetDelay : e.operateDelay)) {
                e.operated = !e.operated;
                e.held = 0;
            }
        } else {
            e.held = 0;
        }
        any = any || e.operated;
    }
    return any;
}

int DeviceUnderTest::step(const std::array<int32_t, kSignalCount>& codes, const std::array<double, kSignalCount>& rangeVolts)
{
    std::array<double, kSignalCount> rms{};
    for (int s = 0; s < kSignalCount; ++s) {
        const int64_t square = static_cast<int64_t>(codes[s]) * codes[s];
        // The slot at mWindowPos holds the oldest square, which leaves the sum as the new one
        // enters. Integer sums do not drift however long the run.
        mSums[s] += square - mSquares[s][mWindowPos];
        mSquares[s][mWindowPos] = square;
        rms[s] = std::sqrt(static_cast<double>(mSums[s]) / mWindow) * rangeVolts[s] / VMK70_DAC_CODE_MAX;
    }
    if (++mWindowPos == mWindow)
        mWindowPos = 0;

    const bool logical = logicalState(rms);
    // A change during a bounce starts the sequence again. With phases {3, 2} the contact shows the
    // new state for 3 samples, the old one for 2, then the new one for good.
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
        if (--mBounceLeft == 0 && ++mBouncePhase < mBounce.size())
            mBounceLeft = mBounce[mBouncePhase];
    }
    ++mSample;
    const int idle = mSpec.model == DeviceModel::Protection ? mSpec.idleLevel : 0;
    // With an idle level of 1 an operated contact reads 0, and a resting one 1.
    return contact ? 1 - idle : idle;
}

} // namespace vmksim
