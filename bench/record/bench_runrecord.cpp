// Writing the record of a run of a 1-minute and of a 10-minute manual test (steps of 10 s,
// every signal with three harmonics, every other step smooth, two contact records a step) at
// the default 4000 samples per second, as the window writes it: the signal made again block by
// block and streamed to the .dat. "peak_rss_growth" is how far the process's peak resident
// memory rose above what it held before the record was begun (Linux: the peak is reset
// through /proc/self/clear_refs first; the largest of the iterations, after one record written
// unmeasured); "dat_bytes" is the size of the data file, which a record
// built whole in memory would hold.

#include "../common/longstep.h"
#include "record/runrecord.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr float kStepSeconds = 10.0f;
constexpr int kRate = 4000;

Test testOf(int minutes)
{
    Test test("Длинный");
    for (int i = 0; i < minutes * 6; ++i) {
        ManualStep step = longStep(i, kStepSeconds);
        step.addBlockState({0.0f, i % 2 == 1});
        step.addBlockState({0.1f, i % 2 == 0});
        test.addStep(step);
    }
    return test;
}

// The "VmRSS" or "VmHWM" line of /proc/self/status, in bytes; 0 where there is none.
qint64 statusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_WriteRunRecord(benchmark::State& state)
{
    const Test test = testOf(int(state.range(0)));
    const std::vector<RunRecord::PlayedStep> played = RunRecord::playedSteps(test);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("record"));
    // The sine table and the file system's first touches are paid once, before anything is measured.
    RunRecord::write(testOf(1), 0, kRate, QDateTime::currentDateTime(), RunRecord::playedSteps(testOf(1)), base);
    qint64 growth = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusBytes("VmRSS");
        const RunRecord::Kept kept = RunRecord::write(test, 0, kRate, QDateTime::currentDateTime(), played, base);
        growth = std::max(growth, statusBytes("VmHWM") - before);
        if (kept.outcome != RunRecord::Kept::Outcome::Written)
            state.SkipWithError("the record was not written");
    }
    state.counters["peak_rss_growth"] = double(growth);
    state.counters["dat_bytes"] = double(QFileInfo(base + QStringLiteral(".dat")).size());
    state.counters["seconds_recorded"] = double(state.range(0)) * 60.0;
}

} // namespace

BENCHMARK(BM_WriteRunRecord)->ArgName("minutes")->Arg(1)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
