/*
 * Cuts a run into blocks of at most kBlockSamples samples and converts each for both modules. The
 * constructor sums the entry lengths once, so the source's entries must not change afterwards.
 * Each next() call resumes at mEntry and mFrom, renders the voltages and has convert() turn them
 * into words.
 */
#include "synth/dacblockmaker.h"

#include <algorithm>

DacBlockMaker::DacBlockMaker(SignalSource& source, const VMK70_Handle& master, const VMK70_Handle& slave)
    : mSource(source),
      mMaster{&master, source.masterChannels().size(), std::vector<double>(source.masterChannels().size() * kBlockSamples)},
      mSlave{&slave, source.slaveChannels().size(), std::vector<double>(source.slaveChannels().size() * kBlockSamples)}
{
    qint64 start = 0;
    for (const SignalSource::Entry& entry : source.entries()) {
        // Entries of 100, 0 and 50 samples give the starts 0, 100 and 100, and the total 150
        // closes the list.
        mEntryStarts.push_back(start);
        start += entry.samples;
    }
    mEntryStarts.push_back(start);
}

qint64 DacBlockMaker::totalSamples() const
{
    return mEntryStarts.back();
}

bool DacBlockMaker::next(DacBlock& block)
{
    const auto& entries = mSource.entries();
    // A loop, since several entries without samples may follow one another.
    while (mEntry < entries.size() && mFrom >= entries[mEntry].samples) {
        ++mEntry;
        mFrom = 0;
    }
    if (mEntry >= entries.size())
        return false;

    const int count = int(std::min<qint64>(kBlockSamples, entries[mEntry].samples - mFrom));
    mSource.render(mEntry, mFrom, count, mMaster.volts.data(), mSlave.volts.data());
    block.entry = mEntry;
    block.first = mEntryStarts[mEntry] + mFrom;
    block.samples = count;
    convert(mMaster, count, block.masterWords);
    convert(mSlave, count, block.slaveWords);
    mFrom += count;
    return true;
}

void DacBlockMaker::convert(Module& module, int samples, std::vector<quint32>& words)
{
    // Counts values over all channels: 10 samples on 7 channels make 70 words.
    const std::size_t count = std::size_t(samples) * module.channels;
    words.resize(count);
    VMK70_PrepareDacData(module.handle, module.volts.data(), int(count), VMK70_DAC_VOLTS, words.data(), nullptr);
}
