// A 10-minute recording of 30 analog channels at 10 kHz (6 M samples, 180 M values), as ASCII
// (1.33 GB, 1.24 GiB: more than the 1 GiB a whole-file read takes) and as BINARY, generated into a
// temporary folder, played as a COMTRADE run plays it: every output's channel through the check
// that bounds each output sample, then block by block read again, conditioned (the phase
// currents as Rogowski coils deliver them, so differentiated), resampled to 48000 samples per
// second and turned into the DAC words of seven master and three slave channels.
// BM_StreamFirstSample is what a run does between Run and its first sample (the check and the
// first block), with "realtime" the recording's seconds checked per second; BM_StreamPlay plays
// the whole recording to its last sample. Each is run alone under `/usr/bin/time -v` for its
// peak memory (docs/benchmarks.md). RELVEX_BENCH_RECORDINGS=DIR keeps the recordings there
// between runs instead of writing them again.

#include "bench/common/streamedplay.h"
#include "bench/common/wiredmodules.h"
#include "engine/comtradeconditioning.h"
#include "hardware/signalassignment.h"
#include "synth/dacblockmaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kSeconds = 600.0;
constexpr double kRate = 10000.0;
constexpr qint64 kSamples = qint64(kSeconds * kRate);
constexpr int kChannels = 30;
// Contacts beside them, as recorders keep them: eight make an ASCII file of more than 1.2 GiB.
constexpr int kDigital = 8;
constexpr double kMultiplier = 0.0003;
constexpr qint64 kOutputSamples = qint64(kSeconds * 48000.0);

// Raw value of channel c at sample s: a 50 Hz wave with a fifth harmonic, ±30000 at most
// (9 V at 0.0003 V a unit, played at half of it), so that an ASCII row takes about 220 bytes.
qint16 raw(int c, qint64 s)
{
    const double t = double(s) / kRate;
    const double phase = c * 0.6;
    return qint16(std::lround(24000.0 * std::sin(2 * M_PI * 50 * t + phase) + 6000.0 * std::sin(2 * M_PI * 250 * t + 2 * phase)));
}

QByteArray configuration(const char* format)
{
    QByteArray text = "bench,recorder,1999\n38,30A,8D\n";
    for (int c = 0; c < kChannels; ++c) {
        text += QByteArray::number(c + 1) + ",ch" + QByteArray::number(c) + ",,,V," + QByteArray::number(kMultiplier)
            + ",0,0,-32768,32767,1,1,P\n";
    }
    for (int d = 0; d < kDigital; ++d)
        text += QByteArray::number(kChannels + d + 1) + ",trip" + QByteArray::number(d) + ",,,0\n";
    text += "50\n1\n10000," + QByteArray::number(kSamples) + "\n"
        "01/02/2020,10:20:30.000000\n01/02/2020,10:20:30.100000\n" + QByteArray(format) + "\n1\n";
    return text;
}

// Writes the data a megabyte at a time, so that the benchmark's memory is not the file's.
class ChunkWriter {
public:
    explicit ChunkWriter(const QString& path) : mFile(path)
    {
        if (!mFile.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        mBuffer.reserve(kChunk + 4096);
    }
    ~ChunkWriter()
    {
        flush();
        mFile.close();
    }
    void append(const char* data, std::size_t size)
    {
        mBuffer.append(data, int(size));
        if (mBuffer.size() >= kChunk)
            flush();
    }

private:
    static constexpr int kChunk = 1 << 20;
    void flush()
    {
        if (mFile.write(mBuffer) != mBuffer.size())
            qFatal("cannot write %s", qPrintable(mFile.fileName()));
        mBuffer.clear();
    }
    QFile mFile;
    QByteArray mBuffer;
};

void writeAscii(const QString& path)
{
    ChunkWriter out(path);
    char line[512];
    for (qint64 s = 0; s < kSamples; ++s) {
        char* p = line;
        p = std::to_chars(p, line + sizeof line, s + 1).ptr;
        *p++ = ',';
        p = std::to_chars(p, line + sizeof line, s * 100).ptr;
        for (int c = 0; c < kChannels; ++c) {
            *p++ = ',';
            p = std::to_chars(p, line + sizeof line, int(raw(c, s))).ptr;
        }
        for (int d = 0; d < kDigital; ++d) {
            *p++ = ',';
            *p++ = '0';
        }
        *p++ = '\r';
        *p++ = '\n';
        out.append(line, std::size_t(p - line));
    }
}

void writeBinary(const QString& path)
{
    ChunkWriter out(path);
    constexpr int kRecord = 8 + 2 * kChannels + 2;
    uchar record[kRecord];
    for (qint64 s = 0; s < kSamples; ++s) {
        qToLittleEndian<quint32>(quint32(s + 1), record);
        qToLittleEndian<quint32>(quint32(s * 100), record + 4);
        for (int c = 0; c < kChannels; ++c)
            qToLittleEndian<qint16>(raw(c, s), record + 8 + 2 * c);
        qToLittleEndian<quint16>(0, record + 8 + 2 * kChannels);
        out.append(reinterpret_cast<const char*>(record), kRecord);
    }
}

// The recordings, written once for all benchmarks of the process (or kept in
// RELVEX_BENCH_RECORDINGS).
class Recordings {
public:
    Recordings()
    {
        const QByteArray kept = qgetenv("RELVEX_BENCH_RECORDINGS");
        mFolder = kept.isEmpty() ? mTemporary.path() : QString::fromLocal8Bit(kept);
        QDir().mkpath(mFolder);
        write("ascii", "ASCII", writeAscii);
        write("binary", "BINARY", writeBinary);
    }
    QString config(bool binary) const { return mFolder + (binary ? "/binary.cfg" : "/ascii.cfg"); }
    qint64 dataBytes(bool binary) const { return QFileInfo(mFolder + (binary ? "/binary.dat" : "/ascii.dat")).size(); }

private:
    void write(const QString& name, const char* format, void (*data)(const QString&))
    {
        const QString cfg = mFolder + "/" + name + ".cfg";
        const QString dat = mFolder + "/" + name + ".dat";
        const QByteArray text = configuration(format);
        QFile existing(cfg);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text && QFileInfo::exists(dat))
            return;
        existing.close();
        QFile file(cfg);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(cfg));
        data(dat);
    }
    QTemporaryDir mTemporary;
    QString mFolder;
};

const Recordings& recordings()
{
    static const Recordings r;
    return r;
}

std::unique_ptr<ComtradeSignalSource> source(bool binary, const WiredModules& modules)
{
    ComtradeSignal signal;
    signal.fileName = recordings().config(binary).toUtf8();
    ProjectSettings settings;
    chooseStreamedPlay(&signal, &settings);
    return std::make_unique<ComtradeSignalSource>(signal, settings, ModuleLayout::of(modules.master, modules.slave, true));
}

void report(benchmark::State& state, bool binary)
{
    state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dataMB"] = double(recordings().dataBytes(binary)) / 1e6;
}

void BM_StreamFirstSample(benchmark::State& state)
{
    const bool binary = state.range(0) != 0;
    recordings();
    const WiredModules modules;
    for (auto _ : state) {
        std::unique_ptr<ComtradeSignalSource> played = source(binary, modules);
        if (const RunResult refused = played->prepare()) {
            state.SkipWithError(qPrintable(refused->message));
            break;
        }
        DacBlockMaker maker(*played, modules.master, modules.slave);
        DacBlock block;
        if (!maker.next(block)) {
            state.SkipWithError("no first block");
            break;
        }
        benchmark::DoNotOptimize(block.masterWords.data());
    }
    report(state, binary);
}

void BM_StreamPlay(benchmark::State& state)
{
    const bool binary = state.range(0) != 0;
    recordings();
    const WiredModules modules;
    for (auto _ : state) {
        std::unique_ptr<ComtradeSignalSource> played = source(binary, modules);
        if (const RunResult refused = played->prepare()) {
            state.SkipWithError(qPrintable(refused->message));
            break;
        }
        DacBlockMaker maker(*played, modules.master, modules.slave);
        DacBlock block;
        qint64 made = 0;
        while (maker.next(block)) {
            benchmark::DoNotOptimize(block.masterWords.data());
            made += block.samples;
        }
        // Played to its end: every output sample of the ten minutes, and nothing failed.
        if (made != kOutputSamples || !played->playFailure().isEmpty()) {
            state.SkipWithError("the recording did not play to its end");
            break;
        }
        state.counters["played"] = double(made);
    }
    report(state, binary);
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

BENCHMARK(BM_StreamFirstSample)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StreamPlay)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
