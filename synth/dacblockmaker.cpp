#include "synth/dacblockmaker.h"

#include <algorithm>

DacBlockMaker::DacBlockMaker(SignalSource& source, const VMK70_Handle& master, const VMK70_Handle& slave)
    : mSource(source), mMaster{&master, {}, {}, {}}, mSlave{&slave, {}, {}, {}}
{
    prepare(mMaster, source.masterChannels().size());
    prepare(mSlave, source.slaveChannels().size());
    qint64 start = 0;
    for (const SignalSource::Entry& entry : source.entries()) {
        mEntryStarts.push_back(start);
        start += entry.samples;
    }
    mEntryStarts.push_back(start);
}

void DacBlockMaker::prepare(Module& module, std::size_t channelCount)
{
    module.samples.resize(channelCount * kBlockSamples);
    for (std::size_t c = 0; c < channelCount; ++c)
        module.channels.push_back(module.samples.data() + c * kBlockSamples);
    module.volts.resize(channelCount * kBlockSamples);
}

qint64 DacBlockMaker::totalSamples() const
{
    return mEntryStarts.back();
}

bool DacBlockMaker::next(DacBlock& block)
{
    const auto& entries = mSource.entries();
    while (mEntry < entries.size() && mFrom >= entries[mEntry].samples) {
        ++mEntry;
        mFrom = 0;
    }
    if (mEntry >= entries.size())
        return false;

    const int count = int(std::min<qint64>(kBlockSamples, entries[mEntry].samples - mFrom));
    mSource.render(mEntry, mFrom, count, mMaster.channels.data(), mSlave.channels.data());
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
    const std::size_t n = module.channels.size();
    const std::size_t count = std::size_t(samples) * n;
    double* target = module.volts.data();
    for (std::size_t s = 0; s < std::size_t(samples); ++s) {
        for (std::size_t k = 0; k < n; ++k)
            *target++ = module.channels[k][s];
    }
    words.resize(count);
    VMK70_PrepareDacData(module.handle, module.volts.data(), int(count), VMK70_DAC_VOLTS, words.data(), nullptr);
}
