#pragma once

#include "platform/vmk70api/vmk70api.h"
#include "synth/signalsource.h"

#include <QtGlobal>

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
// module's handle). Every buffer, the block's included, is
// reused from block to block; a block never crosses the end of an entry.
class DacBlockMaker {
public:
    DacBlockMaker(SignalSource& source, const VMK70_Handle& master, const VMK70_Handle& slave);

    // Fills the next block; false once the whole signal has been made.
    bool next(DacBlock& block);

    // Samples of the whole run, and of the entries before entry i.
    qint64 totalSamples() const;
    qint64 entryStart(std::size_t entry) const { return mEntryStarts[entry]; }

private:
    struct Module {
        const VMK70_Handle* handle;
        std::size_t channels;
        std::vector<double> volts; // one block, interleaved
    };
    static void convert(Module& module, int samples, std::vector<quint32>& words);

    SignalSource& mSource;
    Module mMaster;
    Module mSlave;
    std::vector<qint64> mEntryStarts;
    std::size_t mEntry = 0;
    qint64 mFrom = 0;
};
