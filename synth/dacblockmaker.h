#pragma once

#include "platform/vmk70api/vmk70api.h"
#include "synth/signalsource.h"

#include <QtGlobal>

#include <mutex>
#include <vector>

// One block of a run as the modules take it: the DAC words of both modules for the same samples.
struct DacBlock {
    std::size_t entry = 0; // the source's entry the samples belong to
    qint64 first = 0;      // the first sample, counted from the start of the run
    int samples = 0;       // samples per channel
    std::vector<quint32> masterWords; // samples × the master's channels, interleaved
    std::vector<quint32> slaveWords;
};

// Draws a run's signal block by block from its source, interleaved in ascending channel order,
// and converts it into DAC words with the module library (VMK70_PrepareDacData with each
// module's handle). Every buffer, the block's included, is reused from block to block; a block
// never crosses the end of an entry.
//
// An entry that ends on the block contact can be cut short while the run plays: next() runs in
// the sending thread, endEntryAt() in the capturing one, and the lengths are guarded by a mutex
// held only for the bookkeeping, never while a block is drawn. A source that decides as it plays
// replaces its entries after the one playing from the capturing thread too (contactChanged).
class DacBlockMaker {
public:
    DacBlockMaker(SignalSource& source, const VMK70_Handle& master, const VMK70_Handle& slave);

    // Fills the next block; false once the whole signal has been made.
    bool next(DacBlock& block);
    // The first sample of the run that the next block will hold, and whether that block belongs
    // to an entry that ends on the contact (the whole run made: the run's length, false).
    qint64 nextFirst() const;
    bool nextEndsOnContact() const;

    // Ends the entry after `samples` of it, or as soon after as nothing made is taken back: what
    // has been made of it plays, the entries after it follow at once. The length it now has, to
    // the sample; never more than it had.
    qint64 endEntryAt(std::size_t entry, qint64 samples);
    // The entry has seen its expected change and been ended on it (endEntryAt): the source may
    // decide what follows (SignalSource::contactChanged). The last entry any of whose samples
    // have been made plays up to where it was made, then the source's new entries follow; the
    // entries made so far are never taken back. True when the source replaced what followed.
    bool contactChanged(std::size_t entry);

    // Samples of the whole run, and of the entries before entry i, as the ends made so far set
    // them.
    qint64 totalSamples() const;
    qint64 entryStart(std::size_t entry) const;

private:
    struct Module {
        const VMK70_Handle* handle;
        std::size_t channels;
        std::vector<double> volts; // one block, interleaved
    };
    static void convert(Module& module, int samples, std::vector<quint32>& words);
    // With the mutex held: the entry and the sample within it that the next block starts at,
    // past the entries made in full; skipFinishedEntries moves there.
    qint64 upcoming(std::size_t& entry) const;
    void skipFinishedEntries();

    SignalSource& mSource;
    Module mMaster;
    Module mSlave;
    mutable std::mutex mMutex;
    // Held while the source draws a block and while it replaces its entries, so that it never
    // does both at once; taken before mMutex where both are held.
    std::mutex mDrawMutex;
    std::vector<qint64> mLengths;
    std::vector<qint64> mEntryStarts;
    std::size_t mEntry = 0;
    qint64 mFrom = 0; // samples of mEntry made, or being made
};
