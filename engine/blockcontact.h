#pragma once

#include "model/project.h"

#include <cstddef>
#include <cstdint>

// Turns the block-contact samples captured while one step (or one recording) played into
// debounced changes. Byte i holds samples 8i..8i+7, the earliest in bit 7; sample n lies at
// n / inputRate seconds after the start of the entry. The first record is the level at time 0;
// a later change is recorded, at the time of its first sample, once the new level has lasted
// longer than ignoreTime. A change still pending at the end is dropped. Records beyond the
// list's capacity are dropped while detection goes on.
void detectBlockStates(const uint8_t* bytes, size_t size, double inputRate, double ignoreTime,
                       BlockState (&states)[kMaxBlockStates], qint32& count);

template <typename Owner>
void detectBlockStates(const uint8_t* bytes, size_t size, double inputRate, double ignoreTime, Owner& owner)
{
    detectBlockStates(bytes, size, inputRate, ignoreTime, owner.blockStates, owner.blockStatesCount);
}
