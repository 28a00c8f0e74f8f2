#pragma once

#include "model/project.h"

#include <QVector>

#include <cstddef>
#include <cstdint>

// Turns the block-contact samples of one entry of a run (a step, or the recording) into
// debounced changes as they arrive. Sample n lies at n / inputRate seconds after the start of
// the entry; a record holds that time as a float and as the sample at 48000 per second (n itself
// at that rate). The first record is the level at time 0; a later change is recorded, at the time
// of its first sample, once the new level has lasted longer than ignoreTime. A change still
// pending when the entry ends is dropped. Records beyond kMaxBlockStates are dropped while
// detection goes on.
class BlockContactDetector {
public:
    BlockContactDetector(double inputRate, double ignoreTime);

    // The next count samples (1 to 32): bits count − 1 … 0 of bits, the earliest in the highest.
    void feed(quint32 bits, int count);

    // Whether any sample has arrived: an entry without input records nothing at all.
    bool started() const { return mSamples > 0; }
    // Samples fed so far.
    qint64 samples() const { return mSamples; }
    // The first sample of the first confirmed change to the state; -1 while there is none. The
    // level at the entry's start is no change.
    qint64 firstChangeTo(bool state) const { return mFirstChange[state ? 1 : 0]; }
    // The first sample at which the line left its settled level for the state, whether the
    // debounce confirms that later or a bounce takes it back; -1 while there is none. An entry
    // that ends on the contact ends from here: a breaker acts on the first touch of the contact.
    qint64 firstEdgeTo(bool state) const { return mFirstEdge[state ? 1 : 0]; }
    // Whether the line holds a level the debounce has neither confirmed nor seen undone yet.
    bool changePending() const { return mPending; }
    const QVector<BlockState>& records() const { return mRecords; }

private:
    void append(float time, bool state, qint64 inputSample);

    double mInputRate;
    double mIgnoreTime;
    qint64 mSamples = 0;
    bool mCurrent = false;
    bool mPending = false;
    bool mPendingState = false;
    float mPendingTime = 0.0f;
    qint64 mPendingSample = 0;
    qint64 mFirstChange[2] = {-1, -1};
    qint64 mFirstEdge[2] = {-1, -1};
    QVector<BlockState> mRecords;
};

// The same over a whole entry's input at once: byte i holds samples 8i … 8i+7, the earliest in
// bit 7. The records are appended to the list while it has room.
void detectBlockStates(const uint8_t* bytes, size_t size, double inputRate, double ignoreTime,
                       BlockState (&states)[kMaxBlockStates], qint32& count);

template <typename Owner>
void detectBlockStates(const uint8_t* bytes, size_t size, double inputRate, double ignoreTime, Owner& owner)
{
    detectBlockStates(bytes, size, inputRate, ignoreTime, owner.blockStates, owner.blockStatesCount);
}
