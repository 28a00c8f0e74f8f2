// A 60-second recording of ten analog channels at 4000 Hz, as ASCII and as BINARY, read and
// conditioned as a COMTRADE run plays it: the configuration parsed, the data file read once,
// every channel scaled and range-checked (the three phase currents differentiated), then block
// by block resampled to 48000 samples per second and converted into the DAC words of seven
// master and three slave channels; and a 60-second recording of two rates (10 s at 4000 Hz, then
// 50 s at 1000 Hz, as recorders keep the fault and then the slow part), played the same way.
// "realtime" is seconds of recording played per second of computing, "values" the analog
// values read per second. BM_AsciiReadBefore reads the ASCII file as the reader did before it
// parsed every row once (each channel scanned again from the line's start, every value through
// QStringRef::toDouble), for the speed-up measured in the same run.

#include "bench/common/wiredmodules.h"
#include "engine/comtradeconditioning.h"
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
// The two-rate recording: its fault part at kRate, the rest at kSlowRate.
constexpr double kFaultSeconds = 10.0;
constexpr double kSlowRate = 1000.0;
constexpr int kFaultSamples = int(kFaultSeconds * kRate);
constexpr int kTwoRateSamples = kFaultSamples + int((kSeconds - kFaultSeconds) * kSlowRate);
constexpr int kChannels = 10;
constexpr double kMultiplier = 0.001;

// Time of sample s of the two-rate recording.
double twoRateTime(int s)
{
    return s < kFaultSamples ? s / kRate : kFaultSeconds + (s - kFaultSamples) / kSlowRate;
}

// Raw value of channel c at time t: a 50 Hz wave with a fifth harmonic, 8 V at most; without
// the harmonic in the two-rate recording, whose slow part holds too few samples a period of it.
qint16 rawAt(int c, double t, bool harmonic = true)
{
    const double phase = c * 0.6;
    return qint16(std::lround(6000.0 * std::sin(2 * M_PI * 50 * t + phase)
                              + (harmonic ? 1500.0 * std::sin(2 * M_PI * 250 * t + 2 * phase) : 0.0)));
}

qint16 raw(int c, int s)
{
    return rawAt(c, s / kRate);
}

QByteArray configuration(const char* format, const QByteArray& rates = "1\n4000," + QByteArray::number(kSamples))
{
    QByteArray text = "bench,recorder,1999\n10,10A,0D\n";
    for (int c = 0; c < kChannels; ++c) {
        text += QByteArray::number(c + 1) + ",ch" + QByteArray::number(c) + ",,,V,"
            + QByteArray::number(kMultiplier) + ",0,0,-32768,32767,1,1,P\n";
    }
    text += "50\n" + rates + "\n"
        "01/02/2020,10:20:30.000000\n01/02/2020,10:20:30.100000\n" + QByteArray(format) + "\n1\n";
    return text;
}

QByteArray asciiData(int samples = kSamples, double (*time)(int) = nullptr)
{
    // The two-rate recording (timed by `time`) is a plain 50 Hz wave.
    QByteArray data;
    data.reserve(samples * 70);
    for (int s = 0; s < samples; ++s) {
        const double t = time ? time(s) : s / kRate;
        data += QByteArray::number(s + 1) + "," + QByteArray::number(qint64(std::llround(t * 1e6)));
        for (int c = 0; c < kChannels; ++c)
            data += "," + QByteArray::number(rawAt(c, t, time == nullptr));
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

// The recordings, written once for all benchmarks.
class Recordings {
public:
    Recordings()
    {
        write("ascii", configuration("ASCII"), asciiData());
        write("binary", configuration("BINARY"), binaryData());
        write("tworates", configuration("ASCII", "2\n4000," + QByteArray::number(kFaultSamples) + "\n1000,"
                                                      + QByteArray::number(kTwoRateSamples)),
              asciiData(kTwoRateSamples, twoRateTime));
    }
    QString config(bool binary) const { return mDir.filePath(binary ? "binary.cfg" : "ascii.cfg"); }
    QString twoRates() const { return mDir.filePath("tworates.cfg"); }
    QString asciiDataFile() const { return mDir.filePath("ascii.dat"); }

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

void reportRealTime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void reportValues(benchmark::State& state)
{
    state.counters["values"] = benchmark::Counter(double(kSamples) * kChannels, benchmark::Counter::kIsIterationInvariantRate);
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
    reportValues(state);
}

// The ASCII reading as it was: the text decoded whole, split into lines, and every channel's
// field found by scanning its line from the start and read through QStringRef::toDouble.
void BM_AsciiReadBefore(benchmark::State& state)
{
    QFile file(recordings().asciiDataFile());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no data file");
        return;
    }
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        const QString text = QString::fromUtf8(bytes);
        const QChar* data = text.constData();
        const int size = text.size();
        std::vector<std::pair<int, int>> lines;
        int start = 0;
        while (start < size && int(lines.size()) < kSamples) {
            int end = start;
            while (end < size && data[end] != QLatin1Char('\n') && data[end] != QLatin1Char('\r'))
                ++end;
            if (end > start)
                lines.emplace_back(start, end - start);
            start = end + 1;
        }
        std::vector<double> values(static_cast<size_t>(kSamples), 0.0);
        for (int c = 0; c < kChannels; ++c) {
            for (int s = 0; s < kSamples; ++s) {
                const int lineEnd = lines[size_t(s)].first + lines[size_t(s)].second;
                int begin = lines[size_t(s)].first;
                for (int f = 0; f < 2 + c; ++f) {
                    while (begin < lineEnd && data[begin] != QLatin1Char(','))
                        ++begin;
                    ++begin;
                }
                int stop = begin;
                while (stop < lineEnd && data[stop] != QLatin1Char(','))
                    ++stop;
                values[size_t(s)] = kMultiplier * QStringRef(&text, begin, stop - begin).toDouble();
            }
            benchmark::DoNotOptimize(values.data());
        }
    }
    reportValues(state);
}

// The data file of the ASCII recording read as a test reads it now, without the configuration.
void BM_AsciiReadNow(benchmark::State& state)
{
    QFile config(recordings().config(false));
    QFile file(recordings().asciiDataFile());
    if (!config.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no recording");
        return;
    }
    ComtradeParseResult parsed = ComtradeRecord::parse(&config);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        const ComtradeData data(parsed.record(), bytes);
        std::vector<double> values;
        for (int c = 0; c < kChannels; ++c) {
            data.analogValues(c, &values);
            benchmark::DoNotOptimize(values.data());
        }
    }
    reportValues(state);
}

void condition(benchmark::State& state, const QString& path)
{
    WiredModules modules;
    // Each output plays its own channel through the 10 V outputs; the phase currents as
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

void BM_Condition(benchmark::State& state)
{
    condition(state, recordings().config(state.range(0) != 0));
}

void BM_ConditionTwoRates(benchmark::State& state)
{
    condition(state, recordings().twoRates());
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
BENCHMARK(BM_AsciiReadBefore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsciiReadNow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Condition)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConditionTwoRates)->Unit(benchmark::kMillisecond)->UseRealTime();
