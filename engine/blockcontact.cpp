/*
 * Debounces a stream of one-bit samples into timed level records. feed() keeps the settled level,
 * a pending change and the sample count between calls, so a change may span several calls;
 * append() stores the first level and each confirmed change. detectBlockStates() runs a whole
 * buffer through one detector and copies the records out.
 */
#include "engine/blockcontact.h"

#include <cmath>

BlockContactDetector::BlockContactDetector(double inputRate, double ignoreTime)
    : mInputRate(inputRate), mIgnoreTime(ignoreTime)
{
}

void BlockContactDetector::append(float time, bool state, qint64 inputSample)
{
    // A module reports a rate near the one asked for, not always to the hertz; the project's
    // records count samples at 48000 per second, as the steps' lengths do.
    const qint64 sample = mInputRate == BlockState::kSampleRate
        ? inputSample
        : std::llround(double(inputSample) * BlockState::kSampleRate / mInputRate);
    // A full list drops the record only; feed() still notes the first confirmed change.
    if (mRecords.size() < kMaxBlockStates)
        mRecords.append(BlockState{time, state, sample});
}

void BlockContactDetector::feed(quint32 bits, int count)
{
    int bit = count - 1;
    if (mSamples == 0) {
        mCurrent = (bits >> bit) & 1;
        append(0.0f, mCurrent, 0);
        ++mSamples;
        if (--bit < 0)
            return;
    }
    // Samples all at the settled level can neither start nor confirm anything.
    const quint32 remaining = bit >= 31 ? ~0u : (2u << bit) - 1u;
    // With bit at 7 the mask is 255, and the XOR turns the settled level into zeros, so a zero
    // result means no sample differs.
    if (!mPending && ((bits ^ (mCurrent ? ~0u : 0u)) & remaining) == 0) {
        mSamples += bit + 1;
        return;
    }
    for (; bit >= 0; --bit, ++mSamples) {
        const bool sample = (bits >> bit) & 1;
        const double t = static_cast<double>(mSamples) / mInputRate;
        if (!mPending) {
            if (sample != mCurrent) {
                mPending = true;
                mPendingState = sample;
                mPendingTime = static_cast<float>(t);
                mPendingSample = mSamples;
                // The edge is kept even if the change is taken back later, unlike mFirstChange,
                // which waits for confirmation.
                qint64& edge = mFirstEdge[sample ? 1 : 0];
                if (edge < 0)
                    edge = mSamples;
            }
        } else if (sample == mPendingState) {
            // At 1000 samples per second and an ignoreTime of 0.0025, a change at sample 10 is
            // confirmed by sample 13, yet recorded with sample 10's time.
            if (t - static_cast<double>(mPendingTime) > mIgnoreTime) {
                append(mPendingTime, mPendingState, mPendingSample);
                qint64& first = mFirstChange[mPendingState ? 1 : 0];
                if (first < 0)
                    first = mPendingSample;
                mCurrent = mPendingState;
                mPending = false;
            }
        } else {
            mPending = false; // the line went back before the change was confirmed
        }
    }
}

void detectBlockStates(const uint8_t* bytes, size_t size, double inputRate, double ignoreTime,
                       BlockState (&states)[kMaxBlockStates], qint32& count)
{
    if (size == 0 || !bytes)
        return;
    BlockContactDetector detector(inputRate, ignoreTime);
    for (size_t i = 0; i < size; ++i)
        detector.feed(bytes[i], 8);
    for (const BlockState& record : detector.records()) {
        // Records go after those already listed; a negative count adds none.
        if (count >= 0 && count < kMaxBlockStates)
            states[count++] = record;
    }
}
