#pragma once

// What the simulated bench is made of: crates, the modules in their slots, the device under
// test wired to each crate, and the faults switched on. Read from the crate file (JSON) or
// built as the default bench; the control requests use the same JSON shapes.

#include "platform/sim/inversetime.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vmksim {

enum class OpenFault { None, UntilReset, Always };

// Per-operation failure modes of one module. Counters count from the module's opening.
struct ModuleFaults {
    OpenFault open = OpenFault::None;
    bool configure = false;      // VMK70_Configure fails
    bool startRequest = false;   // VMK70_StreamStartRequest fails
    bool slaveReady = false;     // VMK70_StreamStartWaitSlaveReady fails
    bool start = false;          // VMK70_StreamStart fails
    bool waitDone = false;       // VMK70_StreamStartWaitDone fails
    int64_t inputStallAfterWords = -1; // the input stream delivers no word beyond this many per run
    int sendDelayMs = 0;         // every VMK70_Send takes this long before its words arrive
    int sendFailAfter = -1;      // VMK70_Send fails from call sendFailAfter + 1 on
    int dropAfterSends = -1;     // the connections break at call dropAfterSends + 1 of VMK70_Send
};

struct ModuleSpec {
    int slot = 1;
    uint16_t type = 0x2323;
    std::string name = "VMK70";
    std::string serial;
    uint16_t version = 24;
    int dacChannels = 8;
    // Playback buffer: this long at the output rate, all DAC channels; a few seconds, as a
    // module's memory holds, so that every run depends on being paced by playback.
    double bufferSeconds = 3.0;
    int inputBufferWords = 1 << 20; // digital-input words held for the client (524 s at 48 kHz)
    ModuleFaults faults;
};

enum class DeviceModel { Protection, Fixed, Pattern };
enum class ElementKind { Overcurrent, Undervoltage, Overvoltage };

struct ProtectionElement {
    ElementKind kind = ElementKind::Overcurrent;
    std::vector<int> inputs; // indices into kSimSignals
    double pickup = 0.45;     // output volts RMS
    double operateDelayMs = 100.0;      // definite time, where there is no curve
    std::optional<InverseCurve> curve; // overcurrent only: operate time by this curve
    double tms = 1.0;                  // the curve's time multiplier
    double resetRatio = 0.95;
    double resetDelayMs = 20.0;
};

struct PatternEvent {
    double at = 0.0;        // from the synchronous start
    bool inSamples = false; // at counts samples rather than milliseconds
    int level = 0;
};

struct DeviceSpec {
    DeviceModel model = DeviceModel::Protection;
    double nominalFrequency = 50.0;
    int idleLevel = 0;  // protection: contact level while nothing has operated
    int level = 0;      // fixed: the contact level; pattern: the level before the first event
    std::vector<ProtectionElement> elements;
    std::vector<PatternEvent> pattern;
    std::vector<double> bounce; // alternating durations after every transition
    bool bounceInSamples = false;
};

struct CrateSpec {
    std::string serial;
    bool openFails = false;
    int slotCount = 16;
    std::vector<ModuleSpec> modules;
    DeviceSpec device;
};

struct BenchSpec {
    std::vector<CrateSpec> crates;
};

// One crate "SIM-CRATE-01" with VMK70 modules of 8 DAC channels in slots 1 and 2 and the
// default device: overcurrent on IA, IB, IC at 0.45 V RMS, 100 ms, reset ratio 0.95, 20 ms.
BenchSpec defaultBench();
DeviceSpec defaultDevice();

// Each returns false with a message naming the offending key.
bool parseBench(const QByteArray& json, BenchSpec& bench, QString& error);
bool parseDevice(const QJsonObject& object, DeviceSpec& device, QString& error);
bool parseModuleFaults(const QJsonObject& object, ModuleFaults& faults, QString& error);

QJsonObject moduleFaultsToJson(const ModuleFaults& faults);

// The index into kSimSignals of a short signal name ("IA" ... "UT"), or -1.
int signalIndex(const QString& name);

} // namespace vmksim
