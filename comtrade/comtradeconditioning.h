#pragma once

#include "model/project.h"
#include "synth/channelsignal.h"
#include "synth/stepblocksresult.h"

#include <QString>

#include <vector>

class ComtradeRecording;
class EngineTransmitter;

// Recorded channels into output signals: scaled to output volts, differentiated where the
// sensor differentiates, checked against the output's range, resampled to the modules' rate,
// inverted where the sensor inverts, and cut into the blocks of the whole recording.

// Opens and checks the test's recording, conditions the chosen channel of every output (the
// R, S and T voltages only with the slave) and cuts the result into blocks with step index 0.
StepBlocksResult buildComtradeTest(const ComtradeSignal& signal, const ProjectSettings& settings,
                                   bool withSlave, int slaveChannelCount,
                                   const EngineTransmitter& transmitter);

// Appends the output's signal on DAC channel `channel`: the recorded channel named
// channelName (0 V for the whole recording when there is none), factor output samples per
// recorded sample. Returns false when the output is refused; ok turns false when its values
// leave ±limit, and error is set when the recording cannot be conditioned at all (a data line
// without the channel, a resampling failure).
bool addComtradeSignal(std::vector<ChannelSignal>& channelSignals, qint32 channel,
                       const QString& channelName, const ComtradeRecording& recording,
                       qint64 factor, double scale, double limit, bool& ok, bool differentiate,
                       bool invert, QString* error);
