// A 60-second recording of ten analog channels at 4000 Hz, as ASCII and as BINARY, read and
// conditioned as a COMTRADE run plays it: the configuration parsed, the data file read once,
// every channel scaled and range-checked (the three phase currents differentiated), then block by block
// resampled to 48000 samples per second and converted into the DAC words of seven master and
// three slave channels. "realtime" is seconds of recording played per second of computing on
// one core.

#include "comtrade/comtradeconditioning.h"
#include "comtrade/comtraderecording.h"
#include "hardware/signalassignment.h"
#include "synth/dacblockmaker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kSeconds = 60.0;
constexpr double kRate = 4000.0;
constexpr int kSamples = int(kSeconds * kRate);
constexpr int kChannels = 10;
constexpr double kMultiplier = 0.001;

// Raw value of channel c at sample s: a 50 Hz wave with a fifth harmonic, 8 V at most.
qint16 raw(int c, int s)
{
    const double t = s / kRate;
    const double phase = c * 0.6;
    return qint16(std::lround(6000.0 * std::sin(2 * M_PI * 50 * t + phase)
                              + 1500.0 * std::sin(2 * M_PI * 250 * t + 2 * phase)));
}

QByteArray configuration(const char* format)
{
    QByteArray text = "bench,recorder,1999\n10,10A,0D\n";
    for (int c = 0; c < kChannels; ++c) {
        text += QByteArray::number(c + 1) + ",ch" + QByteArray::number(c) + ",,,V,"
            + QByteArray::number(kMultiplier) + ",0,0,-32768,32767,1,1,P\n";
    }
    text += "50\n1\n4000," + QByteArray::number(kSamples) + "\n"
        "01/02/2020,10:20:30.000000\n01/02/2020,10:20:30.100000\n" + QByteArray(format) + "\n1\n";
    return text;
}

QByteArray asciiData()
{
    QByteArray data;
    data.reserve(kSamples * 70);
    for (int s = 0; s < kSamples; ++s) {
        data += QByteArray::number(s + 1) + "," + QByteArray::number(s * 250);
        for (int c = 0; c < kChannels; ++c)
            data += "," + QByteArray::number(raw(c, s));
        data += "\r\n";
    }
    return data;
}

QByteArray binaryData()
{
    const int recordSize = 2 * (4 + kChannels);
    QByteArray data(kSamples * recordSize, '\0');
    auto* bytes = reinterpret_cast<uchar*>(data.data());
    for (int s = 0; s < kSamples; ++s) {
        uchar* record = bytes + s * recordSize;
        qToLittleEndian<quint32>(quint32(s + 1), record);
        qToLittleEndian<quint32>(quint32(s * 250), record + 4);
        for (int c = 0; c < kChannels; ++c)
            qToLittleEndian<qint16>(raw(c, s), record + 8 + 2 * c);
    }
    return data;
}

// Both recordings, written once for all benchmarks.
class Recordings {
public:
    Recordings()
    {
        write("ascii", configuration("ASCII"), asciiData());
        write("binary", configuration("BINARY"), binaryData());
    }
    QString config(bool binary) const { return mDir.filePath(binary ? "binary.cfg" : "ascii.cfg"); }

private:
    void write(const QString& name, const QByteArray& cfg, const QByteArray& dat)
    {
        QFile c(mDir.filePath(name + ".cfg"));
        QFile d(mDir.filePath(name + ".dat"));
        if (!c.open(QIODevice::WriteOnly) || c.write(cfg) != cfg.size() || !d.open(QIODevice::WriteOnly)
            || d.write(dat) != dat.size())
            qFatal("cannot write the benchmark recordings");
    }
    QTemporaryDir mDir;
};

const Recordings& recordings()
{
    static const Recordings r;
    return r;
}

class Modules {
public:
    Modules()
    {
        for (VMK70_Handle* handle : {&master, &slave}) {
            std::memset(handle, 0, sizeof *handle);
            handle->outFreq = 48000.0;
            handle->inWordRate = 2000.0;
            handle->dacChannels = 8;
        }
        for (const SignalAssignment& row : kSignalAssignments) {
            VMK70_Handle& handle = row.module == Module::Master ? master : slave;
            handle.config.channel[row.dacChannel(slave.dacChannels)].enabled = 1;
        }
    }
    VMK70_Handle master;
    VMK70_Handle slave;
};

void reportRealTime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseAndRead(benchmark::State& state)
{
    const QString path = recordings().config(state.range(0) != 0);
    for (auto _ : state) {
        ComtradeRecording recording;
        if (recording.open(path) != ComtradeRecording::Status::Ok) {
            state.SkipWithError("recording refused");
            break;
        }
        std::vector<double> values;
        for (int c = 0; c < kChannels; ++c) {
            recording.data().analogValues(c, &values);
            benchmark::DoNotOptimize(values.data());
        }
    }
    reportRealTime(state);
}

void BM_Condition(benchmark::State& state)
{
    const QString path = recordings().config(state.range(0) != 0);
    Modules modules;
    // Each output plays its own channel, through the 10 V outputs; the phase currents as
    // Rogowski coils deliver them.
    ComtradeSignal signal;
    signal.fileName = path.toUtf8();
    ProjectSettings settings;
    int c = 0;
    for (const SignalAssignment& row : kSignalAssignments) {
        signal.channel(row.signal) = QByteArray("ch") + QByteArray::number(c++);
        settings.setCoefficient(row.signal, 1000.0f);
        settings.setOutDiv(row.signal, false);
    }
    settings.sensorTypePhaseCurrent = RogowskiDifferentiating;
    settings.sensorTypePhaseVoltage = DividerPlain;
    settings.sensorTypeNullCurrent = CtPlain;
    for (auto _ : state) {
        ComtradeSignalSource source(signal, settings, ModuleLayout::of(modules.master, modules.slave, true));
        if (auto error = source.prepare()) {
            state.SkipWithError(qPrintable(error->message));
            break;
        }
        DacBlockMaker maker(source, modules.master, modules.slave);
        DacBlock block;
        while (maker.next(block))
            benchmark::DoNotOptimize(block.masterWords.data());
    }
    reportRealTime(state);
}

} // namespace

// The conditioning's debug records are dropped, as the program's log handler drops them.
int main(int argc, char** argv)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(text));
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

BENCHMARK(BM_ParseAndRead)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Condition)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
