#pragma once

#include "platform/vmk70api/vmk70api.h"

#include <QObject>

#include <vector>

struct ChannelSignal;
struct StepBlocks;

// Streams the prepared DAC blocks of a run to the master module, and in step to the slave, from
// a thread of its own. It also converts a step's samples into DAC words with its module handles.
class EngineTransmitter : public QObject {
    Q_OBJECT

public:
    EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave);

    VMK70_Handle* masterHandle() const { return mMaster; }
    VMK70_Handle* slaveHandle() const { return mSlave; }
    // Whether the slave takes part in the current run.
    bool withSlave() const { return mWithSlave; }
    void setWithSlave(bool withSlave) { mWithSlave = withSlave; }

    // Interleaves the samples of each module's signals block by block and converts them into DAC
    // words with the module library; sorts both lists by channel. Defined with the sample blocks.
    void prepareDacData(StepBlocks& blocks, std::vector<ChannelSignal>& masterSignals,
                        std::vector<ChannelSignal>& slaveSignals) const;

private:
    VMK70_Handle* mMaster;
    VMK70_Handle* mSlave;
    bool mWithSlave = false;
};
