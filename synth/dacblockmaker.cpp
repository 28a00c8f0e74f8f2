/*
 * Hands out a run in blocks while the ends of its entries may still move. The constructor copies
 * the entries' lengths, so the source must have its entries by then; from there mLengths, not the
 * source, decides where an entry ends. next() claims samples under mMutex by advancing mFrom, then
 * draws and converts them outside it. endEntryAt() and contactChanged() change only what lies
 * beyond the claimed samples and keep mEntryStarts in step.
 */
#include "synth/dacblockmaker.h"

#include <algorithm>

DacBlockMaker::DacBlockMaker(SignalSource& source, const VMK70_Handle& master, const VMK70_Handle& slave)
    : mSource(source),
      mMaster{&master, source.masterChannels().size(), std::vector<double>(source.masterChannels().size() * kBlockSamples)},
      mSlave{&slave, source.slaveChannels().size(), std::vector<double>(source.slaveChannels().size() * kBlockSamples)}
{
    // The starts have one element more than the lengths, the last being the run's total: lengths
    // 100 and 50 give 0, 100, 150.
    qint64 start = 0;
    for (const SignalSource::Entry& entry : source.entries()) {
        mLengths.push_back(entry.samples);
        mEntryStarts.push_back(start);
        start += entry.samples;
    }
    mEntryStarts.push_back(start);
}

qint64 DacBlockMaker::totalSamples() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntryStarts.back();
}

qint64 DacBlockMaker::entryStart(std::size_t entry) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntryStarts[entry];
}

void DacBlockMaker::skipFinishedEntries()
{
    mFrom = upcoming(mEntry);
}

qint64 DacBlockMaker::upcoming(std::size_t& entry) const
{
    // Empty entries are passed over too: with lengths 100, 0, 50 and mFrom 100 in entry 0, the
    // result is entry 2 from sample 0.
    entry = mEntry;
    qint64 from = mFrom;
    while (entry < mLengths.size() && from >= mLengths[entry]) {
        ++entry;
        from = 0;
    }
    return from;
}

qint64 DacBlockMaker::nextFirst() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::size_t entry;
    const qint64 from = upcoming(entry);
    return entry < mLengths.size() ? mEntryStarts[entry] + from : mEntryStarts.back();
}

bool DacBlockMaker::nextEndsOnContact() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::size_t entry;
    upcoming(entry);
    return entry < mLengths.size() && mSource.entries()[entry].madeShort();
}

qint64 DacBlockMaker::endEntryAt(std::size_t entry, qint64 samples)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (entry >= mLengths.size())
        return 0;
    // An entry made in full, or not begun, keeps its length; the one being made ends where asked
    // unless more of it has been made already.
    if (entry != mEntry)
        return mLengths[entry];
    // With 4800 of 48000 samples made, asking for 3000 gives 4800, and the later starts, the total
    // included, move 43200 earlier.
    const qint64 length = std::clamp(samples, mFrom, mLengths[entry]);
    const qint64 shift = mLengths[entry] - length;
    mLengths[entry] = length;
    for (std::size_t k = entry + 1; k < mEntryStarts.size(); ++k)
        mEntryStarts[k] -= shift;
    return length;
}

bool DacBlockMaker::contactChanged(std::size_t entry)
{
    std::lock_guard<std::mutex> draw(mDrawMutex);
    std::lock_guard<std::mutex> lock(mMutex);
    if (entry >= mLengths.size())
        return false;
    // Once everything is made mEntry may be one past the last entry, so it is held to the last;
    // new entries then begin at the index mEntry already has.
    const std::size_t kept = std::max(entry, std::min(mEntry, mLengths.size() - 1));
    if (!mSource.contactChanged(entry, kept))
        return false;
    // The entry being made when the source turned ends where it was made.
    if (kept > entry)
        mLengths[kept] = std::min(mLengths[kept], kept == mEntry ? mFrom : mLengths[kept]);
    const std::vector<SignalSource::Entry>& entries = mSource.entries();
    // The kept entry's own start stays, and each later one follows from the entry before it:
    // starts 0, 100 with lengths 100, 30, 50 gain 130 and 180.
    mLengths.resize(kept + 1);
    mEntryStarts.resize(kept + 1);
    for (std::size_t k = kept + 1; k < entries.size(); ++k)
        mLengths.push_back(entries[k].samples);
    for (std::size_t k = kept + 1; k <= mLengths.size(); ++k)
        mEntryStarts.push_back(mEntryStarts[k - 1] + mLengths[k - 1]);
    return true;
}

bool DacBlockMaker::next(DacBlock& block)
{
    std::size_t entry;
    qint64 from;
    int count;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        skipFinishedEntries();
        if (mEntry >= mLengths.size())
            return false;
        // The volts buffers hold kBlockSamples per channel, so neither block size may exceed that.
        const int most = mSource.entries()[mEntry].madeShort() ? kContactBlockSamples : kBlockSamples;
        entry = mEntry;
        from = mFrom;
        count = int(std::min<qint64>(most, mLengths[mEntry] - mFrom));
        block.first = mEntryStarts[mEntry] + mFrom;
        // Taken before it is drawn, so that an end asked for meanwhile keeps these samples.
        mFrom += count;
    }
    {
        // mMutex is released before this lock is taken: contactChanged() takes the two in the
        // other order, and holding both here could deadlock.
        std::lock_guard<std::mutex> draw(mDrawMutex);
        mSource.render(entry, from, count, mMaster.volts.data(), mSlave.volts.data());
    }
    block.entry = entry;
    block.samples = count;
    convert(mMaster, count, block.masterWords);
    convert(mSlave, count, block.slaveWords);
    return true;
}

void DacBlockMaker::convert(Module& module, int samples, std::vector<quint32>& words)
{
    const std::size_t count = std::size_t(samples) * module.channels;
    words.resize(count);
    VMK70_PrepareDacData(module.handle, module.volts.data(), int(count), VMK70_DAC_VOLTS, words.data(), nullptr);
}
