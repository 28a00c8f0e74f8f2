// The waveform preview of the two largest things a user shows: a 10-minute manual test (60
// steps of 10 s, every signal with three harmonics, every other step smooth) made by the run's
// synthesis, and a 60-s COMTRADE recording of 30 analog channels at 10 kHz (BINARY), read and
// reduced. Each goes the window's way: handed to the previewer, made on its thread, and taken in
// once ready; the time is from the request until the picture can be drawn. "kept_bytes" is what
// stays in memory after it (the reduced copy and, for the manual test, the synthesizers'
// checkpoints), "full_bytes" what the samples themselves would take.

#include "../common/longstep.h"
#include "preview/comtradewaveform.h"
#include "preview/manualwaveform.h"
#include "preview/waveformpreviewer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kSteps = 60;
constexpr float kStepSeconds = 10.0f;
constexpr double kRecordingSeconds = 60.0;
constexpr int kRecordingRate = 10000;
constexpr int kChannels = 30;
constexpr int kSamples = int(kRecordingSeconds * kRecordingRate);

std::vector<ManualStep> longSteps()
{
    std::vector<ManualStep> steps;
    for (int i = 0; i < kSteps; ++i) {
        ManualStep step = longStep(i, kStepSeconds);
        steps.push_back(step);
    }
    return steps;
}

Test longTest()
{
    Test test("10 минут");
    for (const ManualStep& step : longSteps())
        test.addStep(step);
    return test;
}

class Recording {
public:
    Recording()
    {
        QByteArray cfg = "bench,recorder,1999\n" + QByteArray::number(kChannels) + "," + QByteArray::number(kChannels)
            + "A,0D\n";
        for (int c = 0; c < kChannels; ++c)
            cfg += QByteArray::number(c + 1) + ",ch" + QByteArray::number(c) + ",,,A,0.1,0,0,-32768,32767,600,1,S\n";
        cfg += "50\n1\n" + QByteArray::number(kRecordingRate) + "," + QByteArray::number(kSamples)
            + "\n01/02/2020,10:20:30.000000\n01/02/2020,10:20:30.100000\nBINARY\n1\n";
        const int recordSize = 8 + 2 * kChannels;
        QByteArray dat(kSamples * recordSize, '\0');
        auto* bytes = reinterpret_cast<uchar*>(dat.data());
        for (int s = 0; s < kSamples; ++s) {
            uchar* record = bytes + s * recordSize;
            qToLittleEndian<quint32>(quint32(s + 1), record);
            qToLittleEndian<quint32>(quint32(s * 100), record + 4);
            for (int c = 0; c < kChannels; ++c)
                qToLittleEndian<qint16>(qint16(std::lround(8000.0 * std::sin(2 * M_PI * 50.0 * s / kRecordingRate + c))),
                                        record + 8 + 2 * c);
        }
        QFile c(mDir.filePath("rec.cfg"));
        QFile d(mDir.filePath("rec.dat"));
        if (!c.open(QIODevice::WriteOnly) || c.write(cfg) != cfg.size() || !d.open(QIODevice::WriteOnly)
            || d.write(dat) != dat.size())
            qFatal("cannot write the benchmark recording");
    }
    QByteArray config() const { return mDir.filePath("rec.cfg").toUtf8(); }

private:
    QTemporaryDir mDir;
};

void BM_PreviewManualTenMinutes(benchmark::State& state)
{
    const Test test = longTest();
    WaveformPreviewer previewer;
    for (auto _ : state) {
        previewer.showManual(test);
        previewer.waitForDone();
    }
    ManualWaveform kept(longSteps());
    std::atomic<bool> cancel{false};
    kept.build(WaveformPreviewer::kOverviewBuckets, cancel);
    state.counters["seconds_of_test"] = kept.duration();
    state.counters["kept_bytes"] = double(kept.keptBytes());
    state.counters["full_bytes"] = double(kept.sampleCount()) * kOutputSignalCount * sizeof(double);
}
BENCHMARK(BM_PreviewManualTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewRecording30Channels(benchmark::State& state)
{
    static const Recording recording;
    ComtradeSignal signal;
    signal.fileName = recording.config();
    WaveformPreviewer previewer;
    for (auto _ : state) {
        previewer.showRecording(signal);
        previewer.waitForDone();
    }
    if (!previewer.plot().message().isEmpty())
        state.SkipWithError(qPrintable(previewer.plot().message()));
    ComtradeWaveform kept(QString::fromUtf8(signal.fileName));
    std::atomic<bool> cancel{false};
    kept.build(WaveformPreviewer::kOverviewBuckets, cancel);
    state.counters["kept_bytes"] = double(kept.keptBytes());
    state.counters["full_bytes"] = double(kSamples) * kChannels * sizeof(double);
}
BENCHMARK(BM_PreviewRecording30Channels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk on the calling thread, for its CPU time.
void BM_ManualTenMinutesBuild(benchmark::State& state)
{
    const std::vector<ManualStep> steps = longSteps();
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        ManualWaveform waveform(steps);
        benchmark::DoNotOptimize(waveform.build(WaveformPreviewer::kOverviewBuckets, cancel));
    }
}
BENCHMARK(BM_ManualTenMinutesBuild)->Unit(benchmark::kMillisecond);

// Zoomed in to a second in the middle of the 10-minute test, at the width of a wide view: the
// stretch made again from the nearest checkpoint.
void BM_ManualStretchOneSecond(benchmark::State& state)
{
    ManualWaveform waveform(longSteps());
    std::atomic<bool> cancel{false};
    waveform.build(WaveformPreviewer::kOverviewBuckets, cancel);
    for (auto _ : state)
        benchmark::DoNotOptimize(waveform.stretch(377.0, 378.0, 1600, cancel));
}
BENCHMARK(BM_ManualStretchOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

// Zoomed in to a second in the middle of the recording, at the width of a wide view: the
// recording opened again and only the stretch's samples read, block by block.
void BM_RecordingStretchOneSecond(benchmark::State& state)
{
    static const Recording recording;
    ComtradeWaveform waveform(QString::fromUtf8(recording.config()));
    std::atomic<bool> cancel{false};
    waveform.build(WaveformPreviewer::kOverviewBuckets, cancel);
    for (auto _ : state)
        benchmark::DoNotOptimize(waveform.stretch(30.0, 31.0, 1600, cancel));
    if (!waveform.problem().isEmpty())
        state.SkipWithError(qPrintable(waveform.problem()));
}
BENCHMARK(BM_RecordingStretchOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
