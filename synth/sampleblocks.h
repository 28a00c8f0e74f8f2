#pragma once

#include "synth/channelsignal.h"
#include "synth/stepblocksresult.h"
#include "synth/synth.h"
#include "synth/syntherror.h"

#include <QtGlobal>

#include <optional>
#include <vector>

class EngineTransmitter;

// Samples per channel in one DAC block: 100 ms at 48000 samples per second.
constexpr int kBlockSamples = 4800;
// Words one module's interleaving buffer may hold.
constexpr qint64 kMaxBlockWords = qint64(1) << 22;

// Fills the samples of every signal from the synthesizer of its channel (or with its offset
// when frequency is 0), durationMs cut to whole blocks, and converts them into DAC blocks with
// the transmitter's module handles. Both lists end sorted by channel.
StepBlocksResult generateSamples(const EngineTransmitter& transmitter,
                                 std::vector<ChannelSignal>& masterSignals,
                                 std::vector<ChannelSignal>& slaveSignals, double frequency,
                                 std::vector<Synth>& masterSynths, std::vector<Synth>& slaveSynths,
                                 qint32 durationMs);

// Cuts signals whose samples are already computed into DAC blocks. Shorter signals are padded
// with zeros to the longest; the samples beyond the last whole block are not played.
StepBlocksResult fromSamples(const EngineTransmitter& transmitter,
                             std::vector<ChannelSignal>& masterSignals,
                             std::vector<ChannelSignal>& slaveSignals);

// The refusal for signal lists that would not fit one module's interleaving buffer, if any.
std::optional<SynthError> blockBufferError(qint64 masterSignalCount, qint64 slaveSignalCount);
