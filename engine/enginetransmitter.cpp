#include "engine/enginetransmitter.h"

EngineTransmitter::EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave)
    : QObject(nullptr), mMaster(master), mSlave(slave)
{
}
