// The waveform preview of a manual test against the run itself: every point drawn is a sample
// the run plays, taken from the signal the run's blocks are made of and turned back into primary
// values, at the sample's own time.

#include "hardware/signalassignment.h"
#include "preview/manualwaveform.h"
#include "preview/waveformplot.h"
#include "synth/manualsignal.h"
#include "synth/signalsource.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// Plain sensors and output levels within the outputs' range.
ProjectSettings benchSettings()
{
    ProjectSettings settings;
    settings.sensorTypePhaseCurrent = CtPlain;
    settings.sensorTypePhaseVoltage = DividerPlain;
    settings.sensorTypeNullCurrent = CtPlain;
    for (OutputSignal s : kAllOutputSignals) {
        settings.setCoefficient(s, isVoltage(s) ? 1.0f : 10.0f);
        settings.setOutDiv(s, false);
    }
    return settings;
}

using Signals = std::array<std::vector<double>, kOutputSignalCount>;

// What the run plays of every signal over the whole test, in primary units: the signal the
// run's blocks are made of, for two modules of 7 and 8 outputs.
Signals playedByRun(const std::vector<ManualStep>& steps)
{
    const ProjectSettings settings = benchSettings();
    Test test("t");
    for (const ManualStep& step : steps)
        test.addStep(step);
    const ModuleLayout modules{7, 8, 48000.0, 48000.0, true};
    ManualSignal signal(test, settings, modules);
    if (auto error = signal.prepare())
        qFatal("the run refused the test: %s", qPrintable(error->message));
    const std::vector<int>& masterChannels = signal.masterChannels();
    const std::vector<int>& slaveChannels = signal.slaveChannels();
    std::vector<double> master(kBlockSamples * masterChannels.size());
    std::vector<double> slave(kBlockSamples * slaveChannels.size());
    Signals played;
    for (std::size_t entry = 0; entry < signal.entries().size(); ++entry) {
        for (qint64 from = 0; from < signal.entries()[entry].samples; from += kBlockSamples) {
            const int count = int(std::min<qint64>(kBlockSamples, signal.entries()[entry].samples - from));
            signal.render(entry, from, count, master.data(), slave.data());
            for (const SignalAssignment& row : kSignalAssignments) {
                const bool onMaster = row.module == Module::Master;
                const std::vector<int>& channels = onMaster ? masterChannels : slaveChannels;
                const std::size_t k = std::size_t(std::find(channels.begin(), channels.end(), row.dacChannel(8)) - channels.begin());
                const double* volts = (onMaster ? master : slave).data();
                std::vector<double>& out = played[std::size_t(signalIndex(row.signal))];
                for (int s = 0; s < count; ++s)
                    out.push_back(volts[std::size_t(s) * channels.size() + k] * 1000.0
                                  / double(settings.coefficient(row.signal)));
            }
        }
    }
    return played;
}

// The run's volts turned back into primary units, rounded apart from the preview's own.
double tolerance(OutputSignal)
{
    return 1e-9;
}

ManualStep step(float timeout, double amperes, qint16 phaseB, double volts)
{
    ManualStep s;
    s.timeout = timeout;
    s.currentARms = qint32(amperes);
    s.currentBRms = qint32(amperes);
    s.currentBPhase = phaseB;
    s.currentCRms = qint32(amperes);
    s.currentCPhase = qint16(-phaseB);
    s.currentNullRms = float(amperes / 10.0);
    s.currentNullPhase = 15;
    for (OutputSignal u : {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC,
                           OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT})
        s.setRms(u, volts);
    s.voltageBPhase = -120;
    s.voltageCPhase = 120;
    s.voltageSPhase = 120; // the second set the other way round
    s.voltageTPhase = -120;
    return s;
}

void addHarmonic(ManualStep& s, int order, double amperes, double volts)
{
    Harmonic h;
    h.h = order;
    for (OutputSignal signal : kAllOutputSignals)
        h.setRms(signal, isVoltage(signal) ? volts : amperes);
    s.addHarmonic(h);
}

std::vector<ManualStep> sampleTest(const QString& kind)
{
    std::vector<ManualStep> steps;
    if (kind == QLatin1String("plain")) {
        steps.push_back(step(0.5f, 100.0, -120, 3000.0));
    } else if (kind == QLatin1String("harmonics")) {
        steps.push_back(step(0.3f, 100.0, -120, 3000.0));
        addHarmonic(steps.back(), 3, 20.0, 300.0);
        addHarmonic(steps.back(), 5, 10.0, 0.0);
        steps.push_back(step(0.2f, 150.0, 120, 2000.0));
        steps.back().frequency = 60.0f;
    } else if (kind == QLatin1String("smooth")) {
        steps.push_back(step(0.2f, 50.0, -120, 3000.0));
        addHarmonic(steps.back(), 2, 10.0, 100.0);
        steps.push_back(step(0.4f, 200.0, -100, 1000.0));
        steps.back().isInterpolated = true;
        steps.back().frequency = 55.0f;
        addHarmonic(steps.back(), 3, 30.0, 200.0);
        steps.push_back(step(0.2f, 80.0, -120, 3000.0));
    } else if (kind == QLatin1String("skipped steps")) {
        // Not used, no time, shorter than a block, at 0 Hz: the run plays only some of them.
        steps.push_back(step(0.3f, 100.0, -120, 3000.0));
        steps.push_back(step(0.3f, 900.0, -120, 3000.0));
        steps.back().used = false;
        steps.push_back(step(0.0f, 900.0, -120, 3000.0));
        steps.push_back(step(0.05f, 120.0, -120, 1000.0));
        steps.back().isInterpolated = true;
        steps.push_back(step(0.2f, 100.0, -120, 3000.0));
        steps.back().frequency = 0.0f;
        steps.push_back(step(0.3f, 150.0, -90, 2500.0));
        steps.back().isInterpolated = true;
    } else if (kind == QLatin1String("long")) {
        // Buckets of many periods, where the synthesizers skip most samples: at rest, along a
        // long ramp, at a frequency they cannot skip at (49.9 Hz), and at 60 Hz.
        steps.push_back(step(3.0f, 100.0, -120, 3000.0));
        addHarmonic(steps.back(), 3, 20.0, 300.0);
        steps.push_back(step(4.0f, 300.0, -100, 1000.0));
        steps.back().isInterpolated = true;
        steps.back().frequency = 50.0f;
        addHarmonic(steps.back(), 5, 30.0, 200.0);
        steps.push_back(step(2.0f, 150.0, -120, 2000.0));
        steps.back().frequency = 49.9f;
        steps.push_back(step(3.0f, 80.0, -120, 3000.0));
        steps.back().frequency = 60.0f;
    }
    return steps;
}

// The sample index a drawn point stands for; -1 where its time is no sample's time.
qint64 sampleAt(double time)
{
    const double k = time * kRate;
    const double index = std::round(k);
    return std::fabs(k - index) < 1e-6 ? qint64(index) : -1;
}

} // namespace

class TestManualWaveform : public QObject {
    Q_OBJECT

private slots:
    void pointsAreTheRunsSamples_data();
    void pointsAreTheRunsSamples();
    void stretchHoldsEverySample_data();
    void stretchHoldsEverySample();
    void stepsAreMarkedWhereTheyStart();
    void cancelledBuildKeepsNothing();
};

void TestManualWaveform::pointsAreTheRunsSamples_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("buckets");
    for (const char* kind : {"plain", "harmonics", "smooth", "skipped steps"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, 300 buckets").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << 300;
        QTest::newRow(qPrintable(QStringLiteral("%1, 4096 buckets").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << 4096;
    }
    QTest::newRow("long, 40 buckets") << QStringLiteral("long") << 40;
    QTest::newRow("long, 300 buckets") << QStringLiteral("long") << 300;
}

// Every point of the whole test's picture is a sample the run plays, at its time, and each
// bucket's extremes are kept: the picture's peak is the run's peak. In long buckets most
// samples are skipped rather than drawn; what is drawn is still the run's.
void TestManualWaveform::pointsAreTheRunsSamples()
{
    QFETCH(QString, kind);
    QFETCH(int, buckets);
    const std::vector<ManualStep> steps = sampleTest(kind);
    const Signals run = playedByRun(steps);
    ManualWaveform waveform(steps);
    std::atomic<bool> cancel{false};
    QVERIFY(waveform.build(buckets, cancel));
    QCOMPARE(waveform.sampleCount(), qint64(run[0].size()));
    QVERIFY(waveform.sampleCount() > 0);

    for (OutputSignal signal : kAllOutputSignals) {
        const std::vector<double>& played = run[std::size_t(signalIndex(signal))];
        const TracePoints& points = waveform.overview()[std::size_t(signalIndex(signal))];
        QVERIFY(!points.empty());
        QVERIFY(points.size() <= 2 * std::size_t(buckets));
        double peak = 0.0;
        for (double v : played)
            peak = std::max(peak, std::fabs(v));
        QVERIFY2(std::fabs(points.peak() - peak) <= tolerance(signal),
                 qPrintable(QStringLiteral("%1: peak %2, the run's %3").arg(QLatin1String(signalAssignment(signal).name)).arg(points.peak()).arg(peak)));
        for (std::size_t p = 0; p < points.size(); ++p) {
            const qint64 index = sampleAt(points.times[p]);
            QVERIFY2(index >= 0 && index < qint64(played.size()), qPrintable(QString::number(points.times[p], 'g', 17)));
            if (p > 0)
                QVERIFY(points.times[p] > points.times[p - 1]);
            QVERIFY2(std::fabs(points.values[p] - played[std::size_t(index)]) <= tolerance(signal),
                     qPrintable(QStringLiteral("%1 at sample %2: %3, the run plays %4")
                                    .arg(QLatin1String(signalAssignment(signal).name)).arg(index)
                                    .arg(points.values[p]).arg(played[std::size_t(index)])));
        }
    }
}

void TestManualWaveform::stretchHoldsEverySample_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    // Across the start of the smooth step (sample 9600), a good way into it, at the end.
    QTest::newRow("smooth step starts") << QStringLiteral("smooth") << 0.195 << 0.215;
    QTest::newRow("inside the ramp") << QStringLiteral("smooth") << 0.5 << 0.5004;
    QTest::newRow("end of the test") << QStringLiteral("smooth") << 0.7995 << 0.8;
    // Far from a checkpoint, skipped to; inside the ramp, and at 49.9 Hz.
    QTest::newRow("long test, ramp") << QStringLiteral("long") << 5.4321 << 5.45;
    QTest::newRow("long test, 49.9 Hz") << QStringLiteral("long") << 8.9 << 8.91;
}

// Zoomed in to fewer samples than points, the picture holds every sample of the stretch,
// drawn again from a checkpoint of the synthesizers in the middle of the test.
void TestManualWaveform::stretchHoldsEverySample()
{
    QFETCH(QString, kind);
    QFETCH(double, from);
    QFETCH(double, to);
    const std::vector<ManualStep> steps = sampleTest(kind);
    const Signals run = playedByRun(steps);
    ManualWaveform waveform(steps);
    std::atomic<bool> cancel{false};
    QVERIFY(waveform.build(512, cancel));
    const auto first = qint64(std::ceil(from * kRate - 1e-9));
    const auto last = std::min<qint64>(qint64(std::ceil(to * kRate - 1e-9)), waveform.sampleCount());
    const std::optional<ManualWaveform::Traces> traces = waveform.stretch(from, to, int(last - first) * 2, cancel);
    QVERIFY(traces);
    for (OutputSignal signal : kAllOutputSignals) {
        const TracePoints& points = (*traces)[std::size_t(signalIndex(signal))];
        const std::vector<double>& played = run[std::size_t(signalIndex(signal))];
        QCOMPARE(qint64(points.size()), last - first);
        for (std::size_t p = 0; p < points.size(); ++p) {
            QCOMPARE(sampleAt(points.times[p]), first + qint64(p));
            QVERIFY(std::fabs(points.values[p] - played[std::size_t(first) + p]) <= tolerance(signal));
        }
    }
}

// The boundaries the picture marks, worked out from the steps: each played step lasts its
// time times 48000 samples, cut toward zero; steps not used or of no time are not played.
void TestManualWaveform::stepsAreMarkedWhereTheyStart()
{
    const std::vector<ManualStep> steps = sampleTest(QStringLiteral("skipped steps"));
    ManualWaveform waveform(steps);
    std::atomic<bool> cancel{false};
    QVERIFY(waveform.build(256, cancel));
    // 0.3 s, (not used), (no time), 0.05 s, 0.2 s, 0.3 s: 14400 + 2400 + 9600 + 14400 samples.
    QCOMPARE(waveform.duration(), 0.85);
    const WaveformPlot plot = WaveformPlot::ofManual(waveform);
    std::vector<std::pair<int, double>> marks;
    for (const WaveformPlot::StepMark& mark : plot.stepMarks())
        marks.emplace_back(mark.number, mark.time);
    const std::vector<std::pair<int, double>> expected = {{1, 0.0}, {4, 0.3}, {5, 0.35}, {6, 0.55}};
    QCOMPARE(marks, expected);
    // The 0-Hz step plays 0 V on every output.
    for (const TracePoints& trace : waveform.overview()) {
        for (std::size_t p = 0; p < trace.size(); ++p) {
            if (trace.times[p] >= 0.35 && trace.times[p] < 0.55)
                QCOMPARE(trace.values[p], 0.0);
        }
    }
}

void TestManualWaveform::cancelledBuildKeepsNothing()
{
    ManualWaveform waveform(sampleTest(QStringLiteral("smooth")));
    std::atomic<bool> cancel{true};
    QVERIFY(!waveform.build(256, cancel));
    for (const TracePoints& trace : waveform.overview())
        QVERIFY(trace.empty());
    QVERIFY(!waveform.stretch(0.0, 0.1, 100, cancel));
}

QTEST_APPLESS_MAIN(TestManualWaveform)
#include "tst_manualwaveform.moc"
