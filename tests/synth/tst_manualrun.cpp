#include "modules.h"

#include "hardware/signalassignment.h"
#include "synth/manualrun.h"
#include "synth/sinetable.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

double peakVolts(double rms, float coefficient)
{
    return rms * M_SQRT2 * double(coefficient) / 1000.0;
}

ProjectSettings withSensors(qint32 phaseCurrent, qint32 phaseVoltage, qint32 nullCurrent)
{
    ProjectSettings settings;
    settings.sensorTypePhaseCurrent = phaseCurrent;
    settings.sensorTypePhaseVoltage = phaseVoltage;
    settings.sensorTypeNullCurrent = nullCurrent;
    return settings;
}

// Sensors that pass the signal through unchanged, so levels show as entered.
ProjectSettings plainSettings()
{
    return withSensors(CtPlain, DividerPlain, CtPlain);
}

ManualStep makeStep(float timeout, bool smooth = false, float frequency = 50.0f)
{
    ManualStep step;
    step.timeout = timeout;
    step.isInterpolated = smooth;
    step.frequency = frequency;
    return step;
}

void addHarmonic(ManualStep& step, int order, OutputSignal signal, double rms)
{
    Harmonic harmonic;
    harmonic.h = order;
    harmonic.setRms(signal, rms);
    QVERIFY(step.addHarmonic(harmonic));
}

// Modules whose enabled outputs are those the engine would configure for the settings.
class Bench : public Modules {
public:
    Bench(const ProjectSettings& settings, int slaveChannels = 8)
        : Modules(7, slaveChannels), slaveChannelCount(slaveChannels)
    {
        for (VMK70_Handle* handle : {&master, &slave}) {
            for (VMK70_ChannelConfig& c : handle->config.channel)
                c.enabled = 0;
        }
        for (const SignalAssignment& row : kSignalAssignments) {
            VMK70_Handle& handle = row.module == Module::Master ? master : slave;
            VMK70_ChannelConfig& c = handle.config.channel[row.dacChannel(slaveChannels)];
            c.enabled = 1;
            c.output = settings.outDiv(row.signal) ? VMK70_OUTPUT_DIV10 : VMK70_OUTPUT_DIRECT;
        }
    }

    // The volts a DAC channel plays, decoded from the words of the blocks.
    std::vector<double> played(const StepBlocks& blocks, Module module, int channel) const
    {
        const VMK70_Handle& handle = module == Module::Master ? master : slave;
        const auto& list = module == Module::Master ? blocks.masterBlocks : blocks.slaveBlocks;
        const int words = module == Module::Master ? blocks.masterWords : blocks.slaveWords;
        const int n = words / 4800;
        int k = 0;
        for (int c = 0; c < channel; ++c)
            k += handle.config.channel[c].enabled;
        const double range = vmk70::outputRangeVolts(handle.config.channel[channel].output);
        std::vector<double> volts;
        for (const std::vector<quint32>& block : list) {
            for (int s = 0; s < 4800; ++s) {
                const quint32 word = block[std::size_t(s * n + k)];
                if (vmk70::dacWordChannel(word) != channel)
                    return {};
                volts.push_back(vmk70::decodeDacWord(word, range));
            }
        }
        return volts;
    }

    int slaveChannelCount;
};

double peakOf(const std::vector<double>& volts)
{
    double peak = 0.0;
    for (double v : volts)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestManualRun : public QObject {
    Q_OBJECT

private slots:
    void beginStartsFromSilence();
    void timing_data();
    void timing();
    void levelsOnTheirChannels();
    void amplitudeRangeRefusal_data();
    void amplitudeRangeRefusal();
    void playedRangeRefusal_data();
    void playedRangeRefusal();
    void steppedAndSmooth();
    void smoothStepContinuesFromPreviousPlayedStep();
    void firstDerivativeSampleIsDiscarded_data();
    void firstDerivativeSampleIsDiscarded();
    void slaveChannels_data();
    void slaveChannels();
    void harmonicOrders();
    void sensorTypes_data();
    void sensorTypes();
    void addChannelSignal();
};

void TestManualRun::beginStartsFromSilence()
{
    ManualRun run;
    QCOMPARE(run.masterSynths().size(), std::size_t(7));
    QCOMPARE(run.slaveSynths().size(), std::size_t(6));
    Bench bench(plainSettings());
    ManualStep step = makeStep(0.2f, false, 47.0f);
    step.currentARms = 100;
    QVERIFY(run.buildManualStep(step, 0, plainSettings(), false, 8, bench.transmitter).ok());
    QVERIFY(run.masterSynths()[2].voices[0].position != 0.0);

    run.beginManualRun();
    QCOMPARE(SineTable[12000], 1.0);
    for (const auto* synths : {&run.masterSynths(), &run.slaveSynths()}) {
        for (const Synth& synth : *synths) {
            QCOMPARE(synth.voices.size(), std::size_t(6));
            QCOMPARE(synth.frequencyRamp.value, 0.0);
            for (const Voice& voice : synth.voices) {
                QCOMPARE(voice.position, 0.0);
                QCOMPARE(voice.amplitudeRamp.value, 0.0);
            }
        }
    }
}

void TestManualRun::timing_data()
{
    QTest::addColumn<float>("timeout");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("blockCount");
    QTest::addColumn<int>("rampLength");

    // 0.7 as a 32-bit float lies just below 0.7: 699 ms and 33599 samples.
    QTest::newRow("0.7 s smooth") << 0.7f << true << 6 << 33599;
    QTest::newRow("0.7 s stepped") << 0.7f << false << 6 << 0;
    QTest::newRow("0.5 s smooth") << 0.5f << true << 5 << 24000;
    QTest::newRow("0.25 s") << 0.25f << false << 2 << 0;
    QTest::newRow("0.35 s") << 0.35f << false << 3 << 0;
    QTest::newRow("0.6 s") << 0.6f << false << 6 << 0;
    QTest::newRow("0.8 s") << 0.8f << false << 8 << 0;
    QTest::newRow("0.05 s: shorter than a block") << 0.05f << true << 0 << 2400;
}

void TestManualRun::timing()
{
    QFETCH(float, timeout);
    QFETCH(bool, smooth);
    QFETCH(int, blockCount);
    QFETCH(int, rampLength);

    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualRun run;
    ManualStep step = makeStep(timeout, smooth);
    step.currentARms = 100;
    StepBlocksResult result = run.buildManualStep(step, 0, settings, false, 8, bench.transmitter);
    QVERIFY(result.ok());
    QCOMPARE(result.blocks().blockCount, blockCount);
    QCOMPARE(result.blocks().masterBlocks.size(), std::size_t(blockCount));
    QCOMPARE(result.blocks().blockMs, 100);
    QCOMPARE(int(run.masterSynths()[2].frequencyRamp.length), rampLength);
    QCOMPARE(int(run.masterSynths()[2].voices[0].amplitudeRamp.length), rampLength);
}

void TestManualRun::levelsOnTheirChannels()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualRun run;
    ManualStep step = makeStep(0.2f);
    step.currentARms = 100;
    StepBlocksResult result = run.buildManualStep(step, 0, settings, false, 8, bench.transmitter);
    QVERIFY(result.ok());
    const double expected = 100.0 * M_SQRT2 * 0.45 / 1000.0;
    QVERIFY(std::fabs(expected - 0.0636) < 0.0001);
    QVERIFY(std::fabs(run.masterSynths()[2].voices[0].amplitudeRamp.target - expected) < 1e-8);
    const std::vector<double> ia = bench.played(result.blocks(), Module::Master, 2);
    QCOMPARE(ia.size(), std::size_t(9600));
    QVERIFY2(std::fabs(peakOf(ia) - expected) < 1e-5, qPrintable(QString::number(peakOf(ia))));
    for (int channel : {0, 1, 3, 4, 5, 6}) {
        const std::vector<double> silent = bench.played(result.blocks(), Module::Master, channel);
        QCOMPARE(silent.size(), std::size_t(9600));
        QCOMPARE(peakOf(silent), 0.0);
    }

    // A 10 A fifth harmonic adds its own level: the crest is about 0.070 V.
    ManualStep withFifth = makeStep(0.2f);
    withFifth.currentARms = 100;
    addHarmonic(withFifth, 5, OutputSignal::CurrentA, 10);
    result = run.buildManualStep(withFifth, 1, settings, false, 8, bench.transmitter);
    QVERIFY(result.ok());
    const double crest = peakOf(bench.played(result.blocks(), Module::Master, 2));
    QVERIFY2(std::fabs(crest - 1.1 * expected) < 1e-4, qPrintable(QString::number(crest)));
}

void TestManualRun::amplitudeRangeRefusal_data()
{
    QTest::addColumn<std::vector<double>>("rms");
    QTest::addColumn<bool>("withSlave");
    QTest::addColumn<bool>("uaDirect");
    QTest::addColumn<QString>("names");

    const auto levels = [](std::initializer_list<std::pair<OutputSignal, double>> values) {
        std::vector<double> rms(kOutputSignalCount, 0.0);
        for (const auto& [signal, value] : values)
            rms[std::size_t(signalIndex(signal))] = value;
        return rms;
    };
    // 63.5 kV through 0.0226 V/kV is 2.0296 V peak, past the 1 V of a 1:10 output.
    QTest::newRow("UA on 1:10") << levels({{OutputSignal::VoltageA, 63500}}) << false << false << "UA";
    QTest::newRow("UA on the direct output") << levels({{OutputSignal::VoltageA, 63500}}) << false << true << "";
    QTest::newRow("IA and I0") << levels({{OutputSignal::CurrentA, 20000}, {OutputSignal::CurrentNull, 200}})
                               << false << false << "IA,I0";
    QTest::newRow("named in table order")
        << levels({{OutputSignal::VoltageC, 63500}, {OutputSignal::CurrentNull, 200},
                   {OutputSignal::CurrentA, 20000}, {OutputSignal::VoltageT, 63500}})
        << true << false << "IA,UC,I0,UT";
    QTest::newRow("UR with the slave") << levels({{OutputSignal::VoltageR, 63500}}) << true << false << "UR";
    QTest::newRow("UR without the slave") << levels({{OutputSignal::VoltageR, 63500}}) << false << false << "";
}

void TestManualRun::amplitudeRangeRefusal()
{
    QFETCH(std::vector<double>, rms);
    QFETCH(bool, withSlave);
    QFETCH(bool, uaDirect);
    QFETCH(QString, names);

    ProjectSettings settings = plainSettings();
    settings.voltageAOutDiv = !uaDirect;
    Bench bench(settings);
    bench.transmitter.setWithSlave(withSlave);
    ManualRun run;
    ManualStep step = makeStep(0.3f);
    for (OutputSignal signal : kAllOutputSignals)
        step.setRms(signal, rms[std::size_t(signalIndex(signal))]);
    const StepBlocksResult result = run.buildManualStep(step, 0, settings, withSlave, 8, bench.transmitter);
    if (names.isEmpty()) {
        QVERIFY(result.ok());
        QCOMPARE(result.blocks().blockCount, 3);
        return;
    }
    QVERIFY(!result.ok());
    QCOMPARE(result.error().message, QStringLiteral("Значения выходят за границы диапазона (%1)").arg(names));
    QCOMPARE(result.error().kind, SynthError::Kind::Runtime);
    // Refused before anything was drawn.
    QCOMPARE(run.masterSynths()[2].voices[0].position, 0.0);
}

void TestManualRun::playedRangeRefusal_data()
{
    QTest::addColumn<bool>("differentiating");
    QTest::addColumn<float>("frequency");
    QTest::addColumn<double>("iaRms");
    QTest::addColumn<int>("harmonicOrder");
    QTest::addColumn<double>("harmonicRms");
    QTest::addColumn<double>("i0Rms");
    QTest::addColumn<QString>("names");

    // IA on its 1:10 output: 1400 A is 0.891 V peak, inside the 1 V by itself.
    QTest::newRow("a fifth harmonic pushes IA past 1 V") << false << 50.0f << 1400.0 << 5 << 500.0 << 0.0 << "IA";
    QTest::newRow("a smaller fifth stays inside") << false << 50.0f << 1000.0 << 5 << 200.0 << 0.0 << "";
    QTest::newRow("the derivative doubles IA at 100 Hz") << true << 100.0f << 1400.0 << 0 << 0.0 << 0.0 << "IA";
    QTest::newRow("the derivative at 50 Hz keeps the level") << true << 50.0f << 1400.0 << 0 << 0.0 << 0.0 << "";
    // I0 through 6.67 V/kA on 1:10: 100 A is 0.943 V; its fifth adds 0.189 V at the crest.
    QTest::newRow("IA and I0 over together") << false << 50.0f << 1400.0 << 5 << 500.0 << 100.0 << "IA,I0";
}

void TestManualRun::playedRangeRefusal()
{
    QFETCH(bool, differentiating);
    QFETCH(float, frequency);
    QFETCH(double, iaRms);
    QFETCH(int, harmonicOrder);
    QFETCH(double, harmonicRms);
    QFETCH(double, i0Rms);
    QFETCH(QString, names);

    ProjectSettings settings = plainSettings();
    settings.currentAOutDiv = true;
    if (differentiating)
        settings.sensorTypePhaseCurrent = RogowskiDifferentiating;
    Bench bench(settings);
    ManualRun run;
    ManualStep step = makeStep(0.2f, false, frequency);
    step.currentARms = qint32(iaRms);
    step.currentNullRms = float(i0Rms);
    if (harmonicOrder > 0) {
        Harmonic harmonic;
        harmonic.h = harmonicOrder;
        harmonic.currentARms = qint32(harmonicRms);
        harmonic.currentNullRms = float(i0Rms / 5.0);
        step.addHarmonic(harmonic);
    }
    const StepBlocksResult result = run.buildManualStep(step, 0, settings, false, 8, bench.transmitter);
    if (names.isEmpty()) {
        QVERIFY(result.ok());
        QVERIFY(peakOf(bench.played(result.blocks(), Module::Master, 2)) <= 1.0);
        return;
    }
    QVERIFY(!result.ok());
    QCOMPARE(result.error().message, QStringLiteral("Значения выходят за границы диапазона (%1)").arg(names));
}

void TestManualRun::steppedAndSmooth()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    const double target = peakVolts(1000, 0.45f);

    ManualRun stepped;
    ManualStep step = makeStep(0.5f, false);
    step.currentARms = 1000;
    StepBlocksResult result = stepped.buildManualStep(step, 0, settings, false, 8, bench.transmitter);
    QVERIFY(result.ok());
    std::vector<double> ia = bench.played(result.blocks(), Module::Master, 2);
    // The full level from the first sample on: the first 5 ms already reach the crest.
    QVERIFY(std::fabs(peakOf(std::vector<double>(ia.begin(), ia.begin() + 241)) - target) < 1e-5);

    ManualRun smooth;
    step.isInterpolated = true;
    result = smooth.buildManualStep(step, 0, settings, false, 8, bench.transmitter);
    QVERIFY(result.ok());
    ia = bench.played(result.blocks(), Module::Master, 2);
    QCOMPARE(ia.size(), std::size_t(24000));
    // Over 24000 samples the level rises from nothing, and the frequency from 0 Hz.
    for (int block = 0; block < 5; ++block) {
        const std::vector<double> part(ia.begin() + block * 4800, ia.begin() + (block + 1) * 4800);
        QVERIFY(peakOf(part) <= target * (block + 1) / 5.0 + 1e-6);
    }
    QVERIFY(peakOf(std::vector<double>(ia.begin(), ia.begin() + 4800)) < 0.2 * target);
    const Synth& synth = smooth.masterSynths()[2];
    QCOMPARE(synth.voices[0].amplitudeRamp.value, target);
    QVERIFY(!synth.voices[0].amplitudeRamp.running);
    QCOMPARE(synth.frequencyRamp.value, 50.0);
}

void TestManualRun::smoothStepContinuesFromPreviousPlayedStep()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualRun run;

    ManualStep first = makeStep(0.3f, false, 50.0f);
    first.currentARms = 100;
    first.currentAPhase = 30;
    QVERIFY(run.buildManualStep(first, 0, settings, false, 8, bench.transmitter).ok());

    // Index 2: the step between is not played and leaves no trace.
    ManualStep second = makeStep(0.7f, true, 55.0f);
    second.currentARms = 200;
    second.currentAPhase = 60;
    QVERIFY(run.buildManualStep(second, 2, settings, false, 8, bench.transmitter).ok());
    const Synth& synth = run.masterSynths()[2];
    const Voice& voice = synth.voices[0];
    QCOMPARE(voice.amplitudeRamp.origin, peakVolts(100, 0.45f));
    QCOMPARE(voice.phaseRamp.origin, 30.0);
    QCOMPARE(synth.frequencyRamp.origin, 50.0);
    // Six blocks of a 33599-sample ramp: it stops short of its target.
    const double fraction = 28800.0 / 33599.0;
    QVERIFY(voice.amplitudeRamp.running);
    QVERIFY(std::fabs(voice.amplitudeRamp.value
                      - (peakVolts(100, 0.45f) + (peakVolts(200, 0.45f) - peakVolts(100, 0.45f)) * fraction)) < 1e-12);
    QVERIFY(std::fabs(voice.phaseRamp.value - (30.0 + 30.0 * fraction)) < 1e-9);
    QVERIFY(std::fabs(synth.frequencyRamp.value - (50.0 + 5.0 * fraction)) < 1e-9);

    // The next smooth step ramps on from where the unfinished one got to.
    const double reachedAmplitude = voice.amplitudeRamp.value;
    const double reachedFrequency = synth.frequencyRamp.value;
    ManualStep third = makeStep(0.5f, true, 45.0f);
    third.currentARms = 50;
    QVERIFY(run.buildManualStep(third, 3, settings, false, 8, bench.transmitter).ok());
    QCOMPARE(voice.amplitudeRamp.origin, reachedAmplitude);
    QCOMPARE(synth.frequencyRamp.origin, reachedFrequency);
    QCOMPARE(voice.amplitudeRamp.value, peakVolts(50, 0.45f));
}

void TestManualRun::firstDerivativeSampleIsDiscarded_data()
{
    QTest::addColumn<qint32>("currentSensor");
    QTest::addColumn<qint32>("voltageSensor");
    QTest::addColumn<qint32>("nullSensor");
    QTest::addColumn<int>("stepIndex");
    QTest::addColumn<int>("discarded");

    QTest::newRow("differentiating currents, step 0") << 1 << 0 << 0 << 0 << 1;
    QTest::newRow("differentiating voltages, step 0") << 0 << 1 << 0 << 0 << 1;
    QTest::newRow("differentiating I0, step 0") << 0 << 0 << 1 << 0 << 1;
    QTest::newRow("step 0 not played") << 1 << 1 << 1 << 1 << 0;
    QTest::newRow("plain sensors") << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("inverting I0 only") << 0 << 0 << 2 << 0 << 0;
}

void TestManualRun::firstDerivativeSampleIsDiscarded()
{
    QFETCH(qint32, currentSensor);
    QFETCH(qint32, voltageSensor);
    QFETCH(qint32, nullSensor);
    QFETCH(int, stepIndex);
    QFETCH(int, discarded);

    const ProjectSettings settings = withSensors(currentSensor, voltageSensor, nullSensor);
    Bench bench(settings);
    bench.transmitter.setWithSlave(true);
    ManualRun run;
    // 47 Hz: one sample moves an oscillator by 47 units, a block by 33600 (mod 48000).
    ManualStep step = makeStep(0.1f, false, 47.0f);
    step.currentARms = 100;
    const StepBlocksResult result = run.buildManualStep(step, quint16(stepIndex), settings, true, 8,
                                                        bench.transmitter);
    QVERIFY(result.ok());
    for (const Synth& synth : run.masterSynths())
        QCOMPARE(synth.voices[0].position, 33600.0 + 47.0 * discarded);
    for (int channel : {3, 4, 5})
        QCOMPARE(run.slaveSynths()[std::size_t(channel)].voices[0].position, 33600.0 + 47.0 * discarded);
}

void TestManualRun::slaveChannels_data()
{
    QTest::addColumn<bool>("withSlave");
    QTest::addColumn<int>("slaveChannelCount");
    QTest::addColumn<std::vector<int>>("channels"); // of UR, US, UT

    QTest::newRow("eight channels") << true << 8 << std::vector<int>{5, 4, 3};
    QTest::newRow("four channels") << true << 4 << std::vector<int>{2, 1, 0};
    QTest::newRow("no slave") << false << 8 << std::vector<int>{};
}

void TestManualRun::slaveChannels()
{
    QFETCH(bool, withSlave);
    QFETCH(int, slaveChannelCount);
    QFETCH(std::vector<int>, channels);

    const ProjectSettings settings = plainSettings();
    Bench bench(settings, slaveChannelCount);
    bench.transmitter.setWithSlave(withSlave);
    ManualRun run;
    ManualStep step = makeStep(0.2f);
    step.voltageRRms = 10000;
    step.voltageSRms = 20000;
    step.voltageTRms = 30000;
    step.voltageARms = 5000;
    const StepBlocksResult result = run.buildManualStep(step, 0, settings, withSlave, slaveChannelCount,
                                                        bench.transmitter);
    QVERIFY(result.ok());
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.masterWords, 7 * 4800);
    QVERIFY(std::fabs(peakOf(bench.played(blocks, Module::Master, 5)) - peakVolts(5000, 0.0226f)) < 1e-5);
    if (!withSlave) {
        QCOMPARE(blocks.slaveWords, 0);
        for (const Synth& synth : run.slaveSynths())
            QCOMPARE(synth.voices[0].amplitudeRamp.target, 0.0);
        return;
    }
    QCOMPARE(blocks.slaveWords, 3 * 4800);
    const double rms[] = {10000, 20000, 30000};
    for (int i = 0; i < 3; ++i) {
        const double expected = peakVolts(rms[i], 0.0226f);
        QCOMPARE(run.slaveSynths()[std::size_t(channels[std::size_t(i)])].voices[0].amplitudeRamp.target, expected);
        const std::vector<double> volts = bench.played(blocks, Module::Slave, channels[std::size_t(i)]);
        QCOMPARE(volts.size(), std::size_t(9600));
        QVERIFY(std::fabs(peakOf(volts) - expected) < 1e-5);
    }
}

void TestManualRun::harmonicOrders()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualRun run;
    ManualStep step = makeStep(0.1f);
    step.currentBRms = 300;
    addHarmonic(step, 3, OutputSignal::CurrentB, 40);
    addHarmonic(step, 5, OutputSignal::CurrentB, 20);
    QVERIFY(run.buildManualStep(step, 0, settings, false, 8, bench.transmitter).ok());
    for (const auto* synths : {&run.masterSynths(), &run.slaveSynths()}) {
        for (const Synth& synth : *synths) {
            QCOMPARE(synth.harmonicsCount, 3u);
            QCOMPARE(synth.voices[1].harmonic, 3.0);
            QCOMPARE(synth.voices[2].harmonic, 5.0);
            QCOMPARE(synth.voices[3].harmonic, 4.0);
        }
    }
    const Synth& ib = run.masterSynths()[1];
    QCOMPARE(ib.voices[0].amplitudeRamp.target, peakVolts(300, 0.45f));
    QCOMPARE(ib.voices[1].amplitudeRamp.target, peakVolts(40, 0.45f));
    QCOMPARE(ib.voices[2].amplitudeRamp.target, peakVolts(20, 0.45f));
    QCOMPARE(ib.voices[1].phaseRamp.target, 0.0);

    // Ten harmonics: the first five get voices, the rest have none.
    ManualStep full = makeStep(0.1f);
    full.currentBRms = 300;
    for (int j = 0; j < kMaxHarmonics; ++j)
        addHarmonic(full, 2 * j + 2, OutputSignal::CurrentB, 10 + j);
    QVERIFY(run.buildManualStep(full, 1, settings, false, 8, bench.transmitter).ok());
    QCOMPARE(ib.harmonicsCount, 11u);
    for (int v = 1; v < 6; ++v) {
        QCOMPARE(ib.voices[std::size_t(v)].harmonic, 2.0 * v);
        QCOMPARE(ib.voices[std::size_t(v)].amplitudeRamp.target, peakVolts(9 + v, 0.45f));
    }

    // A count beyond the step's capacity, as a damaged file may hold, reads no further.
    full.harmonicsCount = 1000;
    QVERIFY(run.buildManualStep(full, 2, settings, false, 8, bench.transmitter).ok());
    QCOMPARE(ib.harmonicsCount, quint32(kMaxHarmonics + 1));
}

void TestManualRun::sensorTypes_data()
{
    QTest::addColumn<qint32>("currentSensor");
    QTest::addColumn<qint32>("voltageSensor");
    QTest::addColumn<qint32>("nullSensor");
    QTest::addColumn<QString>("differentiated");
    QTest::addColumn<QString>("inverted");

    QTest::newRow("Rogowski phase currents") << 1 << 0 << 0 << "IA,IB,IC" << "";
    QTest::newRow("C-R dividers") << 0 << 1 << 0 << "UA,UB,UC,UR,US,UT" << "";
    QTest::newRow("Rogowski I0") << 0 << 0 << 1 << "I0" << "";
    QTest::newRow("inverted I0") << 0 << 0 << 2 << "" << "I0";
    QTest::newRow("all plain") << 0 << 0 << 0 << "" << "";
}

void TestManualRun::sensorTypes()
{
    QFETCH(qint32, currentSensor);
    QFETCH(qint32, voltageSensor);
    QFETCH(qint32, nullSensor);
    QFETCH(QString, differentiated);
    QFETCH(QString, inverted);

    const ProjectSettings settings = withSensors(currentSensor, voltageSensor, nullSensor);
    Bench bench(settings);
    bench.transmitter.setWithSlave(true);
    ManualRun run;
    ManualStep step = makeStep(0.1f);
    step.currentNullRms = 10.0f;
    QVERIFY(run.buildManualStep(step, 1, settings, true, 8, bench.transmitter).ok());
    QStringList differentiatedNames;
    QStringList invertedNames;
    for (const SignalAssignment& row : kSignalAssignments) {
        const auto& synths = row.module == Module::Master ? run.masterSynths() : run.slaveSynths();
        const Synth& synth = synths[std::size_t(row.dacChannel(8))];
        if (synth.differentiate)
            differentiatedNames << QString::fromLatin1(row.name);
        if (synth.invert)
            invertedNames << QString::fromLatin1(row.name);
    }
    QCOMPARE(differentiatedNames.join(QLatin1Char(',')), differentiated);
    QCOMPARE(invertedNames.join(QLatin1Char(',')), inverted);

    // The inverted output plays the negated waveform of the upright one.
    if (nullSensor == CtPhaseInverted) {
        ProjectSettings upright = settings;
        upright.sensorTypeNullCurrent = CtPlain;
        ManualRun invertedRun;
        ManualRun uprightRun;
        const StepBlocksResult a = invertedRun.buildManualStep(step, 1, settings, true, 8, bench.transmitter);
        const StepBlocksResult b = uprightRun.buildManualStep(step, 1, upright, true, 8, bench.transmitter);
        QVERIFY(a.ok() && b.ok());
        const std::vector<double> i0 = bench.played(a.blocks(), Module::Master, 6);
        const std::vector<double> i0Upright = bench.played(b.blocks(), Module::Master, 6);
        QCOMPARE(i0.size(), std::size_t(4800));
        QVERIFY(peakOf(i0) > 0.09);
        for (std::size_t k = 0; k < i0.size(); ++k)
            QVERIFY(std::fabs(i0[k] + i0Upright[k]) <= 2.0 / VMK70_DAC_CODE_MAX);
    }
}

void TestManualRun::addChannelSignal()
{
    std::vector<ChannelSignal> list;
    QCOMPARE(ManualRun::addChannelSignal(list, 1.0, 0.0, 3, 1.0), ManualRun::AddResult::Added);
    QCOMPARE(ManualRun::addChannelSignal(list, -0.5, 0.6, 4, 1.0), ManualRun::AddResult::OutOfRange);
    QCOMPARE(ManualRun::addChannelSignal(list, 9.0, -1.0, 5, 10.0), ManualRun::AddResult::Added);
    QCOMPARE(list.size(), std::size_t(2));
    QCOMPARE(list[0].channel, 3);
    QCOMPARE(list[0].amplitude, 1.0);
    QCOMPARE(list[1].offset, -1.0);
    QVERIFY(list[1].samples.empty());

    QTest::ignoreMessage(QtCriticalMsg, "Signal already added (output=3)");
    QCOMPARE(ManualRun::addChannelSignal(list, 0.2, 0.0, 3, 1.0), ManualRun::AddResult::DuplicateChannel);
    QCOMPARE(list.size(), std::size_t(2));
}

QTEST_APPLESS_MAIN(TestManualRun)
#include "tst_manualrun.moc"
