#pragma once

#include "model/project.h"
#include "synth/channelsignal.h"
#include "synth/stepblocksresult.h"

#include <QString>

#include <vector>

class ComtradeRecord;
class ComtradeRecording;
class EngineTransmitter;

// Recorded channels into output signals: scaled to output volts, differentiated where the
// sensor differentiates, checked against the output's range, resampled by time to the modules'
// rate (so that a recording plays in its real duration, whatever its rates), inverted where the
// sensor inverts, and cut into the blocks of the whole recording.

// Opens and checks the test's recording, conditions the chosen channel of every output (the
// R, S and T voltages only with the slave) and cuts the result into blocks with step index 0.
// A recording none of whose channels is chosen for a played output is refused.
StepBlocksResult buildComtradeTest(const ComtradeSignal& signal, const ProjectSettings& settings,
                                   bool withSlave, int slaveChannelCount,
                                   const EngineTransmitter& transmitter);

// Appends the output's signal on DAC channel `channel`: the recorded channel named
// channelName (0 V for the whole recording when there is none) of a recording opened with
// status Ok, at outputRate samples per second. Returns false when the output is refused; ok turns false when its values leave
// ±limit, and error is set when the recording cannot be conditioned at all (unusable data, a
// resampling failure).
bool addComtradeSignal(std::vector<ChannelSignal>& channelSignals, qint32 channel,
                       const QString& channelName, const ComtradeRecording& recording,
                       double outputRate, double scale, double limit, bool& ok, bool differentiate,
                       bool invert, QString* error);

// The position among the record's analog channels of the one named `name`; -1 for none (an
// empty name chooses nothing, even where a channel has no name).
int comtradeChannelPosition(const ComtradeRecord& record, const QString& name);
