#include "modules.h"

#include "hardware/signalassignment.h"
#include "synth/dacblockmaker.h"
#include "synth/manualsignal.h"
#include "synth/sinetable.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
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
    Bench(const ProjectSettings& settings, int slaveChannels = 8) : Modules(7, slaveChannels)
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

    // The volts each enabled DAC channel of a module plays, decoded from the words of a block.
    void decode(Module module, const std::vector<quint32>& words, std::map<int, std::vector<double>>& volts) const
    {
        const VMK70_Handle& handle = module == Module::Master ? master : slave;
        std::vector<int> enabled;
        for (int c = 0; c < VMK70_MAX_CHANNELS; ++c) {
            if (handle.config.channel[c].enabled)
                enabled.push_back(c);
        }
        for (std::size_t w = 0; w < words.size(); ++w) {
            const int channel = enabled[w % enabled.size()];
            QCOMPARE(vmk70::dacWordChannel(words[w]), channel);
            volts[channel].push_back(
                vmk70::decodeDacWord(words[w], vmk70::outputRangeVolts(handle.config.channel[channel].output)));
        }
    }
};

Test testOf(const std::vector<ManualStep>& steps)
{
    Test test(QByteArray("t"));
    for (const ManualStep& step : steps)
        test.addStep(step);
    return test;
}

// A manual test played as a run plays it: checked whole first, then made block by block into
// DAC words, which are decoded back into the volts of every channel, one played step at a time.
class Player {
public:
    struct Step {
        qint32 index = -1;
        std::map<int, std::vector<double>> master; // by DAC channel
        std::map<int, std::vector<double>> slave;
    };

    Player(const Bench& bench, const std::vector<ManualStep>& steps, const ProjectSettings& settings,
           bool withSlave = false)
        : mBench(bench), mTest(testOf(steps)), mSignal(mTest, settings, bench.layout(withSlave))
    {
    }

    std::optional<SynthError> prepare()
    {
        std::optional<SynthError> error = mSignal.prepare();
        if (!error)
            mMaker = std::make_unique<DacBlockMaker>(mSignal, mBench.master, mBench.slave);
        return error;
    }

    const std::vector<SignalSource::Entry>& entries() const { return mSignal.entries(); }

    // The next played step, whole, and not a sample of the step after it.
    Step next()
    {
        Step step;
        DacBlock block;
        if (!mMaker->next(block))
            return step;
        const std::size_t entry = block.entry;
        step.index = mSignal.entries()[entry].stepIndex;
        for (;;) {
            mBench.decode(Module::Master, block.masterWords, step.master);
            mBench.decode(Module::Slave, block.slaveWords, step.slave);
            if (block.first + block.samples == mMaker->entryStart(entry + 1) || !mMaker->next(block))
                return step;
        }
    }

    // The synthesizers as the last step played left them (until the next step's first block).
    const ManualRun& run() const { return mSignal.run(); }

private:
    const Bench& mBench;
    Test mTest;
    ManualSignal mSignal;
    std::unique_ptr<DacBlockMaker> mMaker;
};

// Plays a test of one step and returns it.
Player::Step playOne(const Bench& bench, const ManualStep& step, const ProjectSettings& settings, bool withSlave = false)
{
    Player player(bench, {step}, settings, withSlave);
    const std::optional<SynthError> error = player.prepare();
    if (error)
        qWarning("%s", qPrintable(error->message));
    return error ? Player::Step() : player.next();
}

double peakOf(const std::vector<double>& volts)
{
    double peak = 0.0;
    for (double v : volts)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// A component of a played waveform, A·sin(2π·hz·k/48000 + phase) with k counted from the
// first sample looked at.
struct Component {
    double amplitude = 0.0;
    double phase = 0.0; // degrees
};

// The component at hz in count samples from `from` on, which must hold whole cycles of every
// frequency the waveform contains: there the other components are orthogonal to it.
Component componentAt(const std::vector<double>& volts, std::size_t from, std::size_t count, double hz)
{
    double inPhase = 0.0;
    double quadrature = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double angle = 2.0 * M_PI * hz * double(k) / 48000.0;
        inPhase += volts[from + k] * std::sin(angle);
        quadrature += volts[from + k] * std::cos(angle);
    }
    inPhase *= 2.0 / double(count);
    quadrature *= 2.0 / double(count);
    return {std::hypot(inPhase, quadrature), std::atan2(quadrature, inPhase) * 180.0 / M_PI};
}

// a − b reduced to (−180, 180] degrees.
double angleBetween(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d <= -180.0)
        d += 360.0;
    return d;
}

// The largest magnitude over a cycle of a fundamental and its harmonics (order, peak volts),
// as a sensor delivers them: for a differentiating one each component times its order (at
// 50 Hz) and a quarter of its cycle ahead. The phase of the fundamental does not change it.
double waveformPeak(const std::vector<std::pair<int, double>>& components, bool differentiating)
{
    constexpr int kPoints = 360000;
    double peak = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const double theta = 2.0 * M_PI * i / kPoints;
        double sum = 0.0;
        for (const auto& [order, amplitude] : components)
            sum += differentiating ? order * amplitude * std::cos(order * theta) : amplitude * std::sin(order * theta);
        peak = std::max(peak, std::fabs(sum));
    }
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
    void unplayedStepsChangeNothing_data();
    void unplayedStepsChangeNothing();
    void levelsOnTheirChannels();
    void zeroFrequencyPlaysSilence();
    void moduleRefusals_data();
    void moduleRefusals();
    void amplitudeRangeRefusal_data();
    void amplitudeRangeRefusal();
    void playedRangeRefusal_data();
    void playedRangeRefusal();
    void rangeErrorInALaterStepPlaysNothing();
    void steppedAndSmooth();
    void smoothStepContinuesFromPreviousPlayedStep();
    void firstDerivativeSampleIsDiscarded_data();
    void firstDerivativeSampleIsDiscarded();
    void slaveChannels_data();
    void slaveChannels();
    void harmonicOrders();
    void smoothStepIntoHarmonicsStaysWithinBothSteps();
    void harmonicEntersAndLeavesAlongTheRamp_data();
    void harmonicEntersAndLeavesAlongTheRamp();
    void sameStepAfterAnyHistory_data();
    void sameStepAfterAnyHistory();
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
    QVERIFY(!run.setStep(step, plainSettings(), bench.layout(false)));
    std::vector<double> samples(100);
    run.masterSynths()[2].render(samples.data(), samples.size());
    QVERIFY(run.masterSynths()[2].voices[0].position != 0.0);

    run.beginManualRun();
    QCOMPARE(SineTable[12000], 1.0);
    for (const auto* synths : {&run.masterSynths(), &run.slaveSynths()}) {
        for (const Synth& synth : *synths) {
            // The fundamental alone, with room for two sets of five harmonics.
            QCOMPARE(synth.voices.size(), std::size_t(1));
            QVERIFY(synth.voices.capacity() >= 11);
            QCOMPARE(synth.frequencyRamp.value, 0.0);
            QCOMPARE(synth.phaseRamp.value, 0.0);
            QCOMPARE(synth.voices[0].position, 0.0);
            QCOMPARE(synth.voices[0].amplitudeRamp.value, 0.0);
        }
    }
}

void TestManualRun::timing_data()
{
    QTest::addColumn<float>("timeout");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("rampLength");

    // A step lasts its 32-bit duration times 48000, cut toward zero: 0.7 and 0.35 as floats lie
    // just below their value, so 33599 and 16799 samples; the others lie just above theirs.
    QTest::newRow("0.7 s smooth") << 0.7f << true << 33599 << 33599;
    QTest::newRow("0.7 s stepped") << 0.7f << false << 33599 << 0;
    QTest::newRow("0.5 s smooth") << 0.5f << true << 24000 << 24000;
    QTest::newRow("0.25 s") << 0.25f << false << 12000 << 0;
    QTest::newRow("0.35 s") << 0.35f << false << 16799 << 0;
    QTest::newRow("0.6 s") << 0.6f << false << 28800 << 0;
    QTest::newRow("0.8 s") << 0.8f << false << 38400 << 0;
    QTest::newRow("0.05 s smooth") << 0.05f << true << 2400 << 2400;
    QTest::newRow("one and a half samples") << float(1.5 / 48000.0) << true << 1 << 1;
}

void TestManualRun::timing()
{
    QFETCH(float, timeout);
    QFETCH(bool, smooth);
    QFETCH(int, samples);
    QFETCH(int, rampLength);

    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualStep step = makeStep(timeout, smooth);
    step.currentARms = 100;
    QCOMPARE(ManualRun::stepSamples(step), qint64(samples));
    Player player(bench, {step}, settings);
    QVERIFY(!player.prepare());
    QCOMPARE(player.entries().size(), std::size_t(1));
    QCOMPARE(player.entries()[0].samples, qint64(samples));
    const Player::Step played = player.next();
    QCOMPARE(played.master.at(2).size(), std::size_t(samples));
    QCOMPARE(played.master.at(5).size(), std::size_t(samples));
    QCOMPARE(int(player.run().masterSynths()[2].frequencyRamp.length), rampLength);
    QCOMPARE(int(player.run().masterSynths()[2].voices[0].amplitudeRamp.length), rampLength);
}

void TestManualRun::unplayedStepsChangeNothing_data()
{
    QTest::addColumn<bool>("used");
    QTest::addColumn<float>("timeout");

    QTest::newRow("not used") << false << 0.4f;
    QTest::newRow("0 s") << true << 0.0f;
    QTest::newRow("shorter than one sample") << true << 1e-5f;
    QTest::newRow("negative") << true << -1.0f;
}

// A step that is not played is passed over before it is set up: its values, out of range as
// they are here, neither fail the run nor move the synthesizers, so the smooth step after it
// ramps from the step before.
void TestManualRun::unplayedStepsChangeNothing()
{
    QFETCH(bool, used);
    QFETCH(float, timeout);

    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualStep first = makeStep(0.2f);
    first.currentARms = 100;
    ManualStep skipped = makeStep(timeout, true, 60.0f);
    skipped.used = used;
    skipped.currentARms = 40000;
    skipped.currentAPhase = 90;
    addHarmonic(skipped, 3, OutputSignal::CurrentA, 5000);
    ManualStep last = makeStep(0.3f, true);
    last.currentARms = 300;

    Player player(bench, {first, skipped, last}, settings);
    QVERIFY(!player.prepare());
    QCOMPARE(player.entries().size(), std::size_t(2));
    QCOMPARE(player.entries()[0].stepIndex, 0);
    QCOMPARE(player.entries()[1].stepIndex, 2);
    QCOMPARE(player.next().index, 0);
    QCOMPARE(player.next().index, 2);
    const Synth& ia = player.run().masterSynths()[2];
    QCOMPARE(ia.voices.size(), std::size_t(1));
    QCOMPARE(ia.voices[0].amplitudeRamp.origin, peakVolts(100, 0.45f));
    QCOMPARE(ia.phaseRamp.origin, 0.0);
    QCOMPARE(ia.frequencyRamp.origin, 50.0);
}

void TestManualRun::levelsOnTheirChannels()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualStep step = makeStep(0.2f);
    step.currentARms = 100;
    const Player::Step played = playOne(bench, step, settings);
    const double expected = 100.0 * M_SQRT2 * 0.45 / 1000.0;
    QVERIFY(std::fabs(expected - 0.0636) < 0.0001);
    const std::vector<double>& ia = played.master.at(2);
    QCOMPARE(ia.size(), std::size_t(9600));
    QVERIFY2(std::fabs(peakOf(ia) - expected) < 1e-5, qPrintable(QString::number(peakOf(ia))));
    for (int channel : {0, 1, 3, 4, 5, 6}) {
        const std::vector<double>& silent = played.master.at(channel);
        QCOMPARE(silent.size(), std::size_t(9600));
        QCOMPARE(peakOf(silent), 0.0);
    }

    // A 10 A fifth harmonic adds its own level: the crest is about 0.070 V.
    ManualStep withFifth = makeStep(0.2f);
    withFifth.currentARms = 100;
    addHarmonic(withFifth, 5, OutputSignal::CurrentA, 10);
    const double crest = peakOf(playOne(bench, withFifth, settings).master.at(2));
    QVERIFY2(std::fabs(crest - 1.1 * expected) < 1e-4, qPrintable(QString::number(crest)));
}

void TestManualRun::zeroFrequencyPlaysSilence()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualStep first = makeStep(0.1f, false, 47.0f);
    first.currentARms = 1000;
    ManualStep still = makeStep(0.25f, true, 0.0f);
    still.currentARms = 2000;
    Player player(bench, {first, still}, settings);
    QVERIFY(!player.prepare());
    player.next();
    const double position = player.run().masterSynths()[2].voices[0].position;
    const Player::Step played = player.next();
    // Every output plays 0 V for the step's whole length, and the oscillators stand still.
    for (const auto& [channel, volts] : played.master) {
        QCOMPARE(volts.size(), std::size_t(12000));
        QCOMPARE(peakOf(volts), 0.0);
    }
    QCOMPARE(player.run().masterSynths()[2].voices[0].position, position);
}

void TestManualRun::moduleRefusals_data()
{
    QTest::addColumn<int>("masterChannels");
    QTest::addColumn<int>("slaveChannels");
    QTest::addColumn<bool>("withSlave");
    QTest::addColumn<double>("slaveRate");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("message");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("seven signals on four channels") << 4 << 8 << false << 48000.0 << 50.0 << "Incorrect signal array size";
    QTest::newRow("three slave signals on two channels") << 7 << 2 << true << 48000.0 << 50.0 << "Incorrect signal array size";
    QTest::newRow("slave at another rate") << 7 << 8 << true << 44100.0 << 50.0 << "Different out frequencies of modules";
    QTest::newRow("slave rate not a number") << 7 << 8 << true << nan << 50.0 << "Different out frequencies of modules";
    QTest::newRow("another rate without the slave") << 7 << 8 << false << 44100.0 << 50.0 << "";
    QTest::newRow("23999 Hz") << 7 << 8 << true << 48000.0 << 23999.0 << "";
    QTest::newRow("24000 Hz") << 7 << 8 << true << 48000.0 << 24000.0 << "Bad frequency";
    QTest::newRow("frequency not a number") << 7 << 8 << false << 48000.0 << nan << "Bad frequency";
    QTest::newRow("negative frequency") << 7 << 8 << false << 48000.0 << -50.0 << "";
    // The count is checked before the rates.
    QTest::newRow("count before rates") << 7 << 2 << true << 44100.0 << 50.0 << "Incorrect signal array size";
}

void TestManualRun::moduleRefusals()
{
    QFETCH(int, masterChannels);
    QFETCH(int, slaveChannels);
    QFETCH(bool, withSlave);
    QFETCH(double, slaveRate);
    QFETCH(double, frequency);
    QFETCH(QString, message);

    const ProjectSettings settings = plainSettings();
    Bench bench(settings, slaveChannels);
    bench.master.dacChannels = uint8_t(masterChannels);
    bench.slave.outFreq = slaveRate;
    ManualStep step = makeStep(0.2f, false, float(frequency));
    step.currentARms = 100;
    Player player(bench, {step}, settings, withSlave);
    const std::optional<SynthError> error = player.prepare();
    if (message.isEmpty()) {
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QCOMPARE(player.entries().size(), std::size_t(1));
        return;
    }
    QVERIFY(error);
    QCOMPARE(error->message, message);
    QCOMPARE(error->kind, SynthError::Kind::Runtime);
    QVERIFY(player.entries().empty());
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
    ManualStep step = makeStep(0.3f);
    for (OutputSignal signal : kAllOutputSignals)
        step.setRms(signal, rms[std::size_t(signalIndex(signal))]);
    Player player(bench, {step}, settings, withSlave);
    const std::optional<SynthError> error = player.prepare();
    if (names.isEmpty()) {
        QVERIFY(!error);
        QCOMPARE(player.entries()[0].samples, qint64(14400));
        return;
    }
    QVERIFY(error);
    QCOMPARE(error->message, QStringLiteral("Значения выходят за границы диапазона (%1)").arg(names));
    QCOMPARE(error->kind, SynthError::Kind::Runtime);
    // Refused before anything was drawn.
    QCOMPARE(player.run().masterSynths()[2].voices[0].position, 0.0);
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
    Player player(bench, {step}, settings);
    const std::optional<SynthError> error = player.prepare();
    if (names.isEmpty()) {
        QVERIFY(!error);
        QVERIFY(peakOf(player.next().master.at(2)) <= 1.0);
        return;
    }
    QVERIFY(error);
    QCOMPARE(error->message, QStringLiteral("Значения выходят за границы диапазона (%1)").arg(names));
}

// Every step is checked before the first sample plays: a step out of range at the end of a
// test stops it before its first step.
void TestManualRun::rangeErrorInALaterStepPlaysNothing()
{
    ProjectSettings settings = plainSettings();
    settings.currentAOutDiv = true;
    Bench bench(settings);
    ManualStep quiet = makeStep(1.0f);
    ManualStep loud = makeStep(0.5f, true);
    loud.currentARms = 1400;
    addHarmonic(loud, 5, OutputSignal::CurrentA, 500);
    Player player(bench, {quiet, quiet, quiet, loud}, settings);
    const std::optional<SynthError> error = player.prepare();
    QVERIFY(error);
    QCOMPARE(error->message, QStringLiteral("Значения выходят за границы диапазона (IA)"));
    QVERIFY(player.entries().empty());
}

void TestManualRun::steppedAndSmooth()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    const double target = peakVolts(1000, 0.45f);

    ManualStep step = makeStep(0.5f, false);
    step.currentARms = 1000;
    std::vector<double> ia = playOne(bench, step, settings).master.at(2);
    // The full level from the first sample on: the first 5 ms already reach the crest.
    QVERIFY(std::fabs(peakOf(std::vector<double>(ia.begin(), ia.begin() + 241)) - target) < 1e-5);

    step.isInterpolated = true;
    Player smooth(bench, {step}, settings);
    QVERIFY(!smooth.prepare());
    ia = smooth.next().master.at(2);
    QCOMPARE(ia.size(), std::size_t(24000));
    // Over 24000 samples the level rises from nothing, and the frequency from 0 Hz.
    for (int block = 0; block < 5; ++block) {
        const std::vector<double> part(ia.begin() + block * 4800, ia.begin() + (block + 1) * 4800);
        QVERIFY(peakOf(part) <= target * (block + 1) / 5.0 + 1e-6);
    }
    QVERIFY(peakOf(std::vector<double>(ia.begin(), ia.begin() + 4800)) < 0.2 * target);
    const Synth& synth = smooth.run().masterSynths()[2];
    QCOMPARE(synth.voices[0].amplitudeRamp.value, target);
    QVERIFY(!synth.voices[0].amplitudeRamp.running);
    QCOMPARE(synth.frequencyRamp.value, 50.0);
}

void TestManualRun::smoothStepContinuesFromPreviousPlayedStep()
{
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);

    ManualStep first = makeStep(0.3f, false, 50.0f);
    first.currentARms = 100;
    first.currentAPhase = 30;
    // Index 1 is not played and leaves no trace.
    ManualStep unused = makeStep(0.4f, true, 60.0f);
    unused.used = false;
    unused.currentARms = 700;
    ManualStep second = makeStep(0.7f, true, 55.0f);
    second.currentARms = 200;
    second.currentAPhase = 60;
    ManualStep third = makeStep(0.5f, true, 45.0f);
    third.currentARms = 50;

    Player player(bench, {first, unused, second, third}, settings);
    QVERIFY(!player.prepare());
    QCOMPARE(player.next().index, 0);
    QCOMPARE(player.next().index, 2);
    const Synth& synth = player.run().masterSynths()[2];
    const Voice& voice = synth.voices[0];
    QCOMPARE(voice.amplitudeRamp.origin, peakVolts(100, 0.45f));
    QCOMPARE(synth.phaseRamp.origin, 30.0);
    QCOMPARE(synth.frequencyRamp.origin, 50.0);
    // The step plays its 33599 samples, the length of its ramp: the ramp ends on its last
    // sample, at the step's values.
    QVERIFY(!voice.amplitudeRamp.running);
    QCOMPARE(voice.amplitudeRamp.value, peakVolts(200, 0.45f));
    QCOMPARE(synth.phaseRamp.value, 60.0);
    QCOMPARE(synth.frequencyRamp.value, 55.0);

    // The next smooth step ramps on from there.
    QCOMPARE(player.next().index, 3);
    QCOMPARE(voice.amplitudeRamp.origin, peakVolts(200, 0.45f));
    QCOMPARE(synth.frequencyRamp.origin, 55.0);
    QCOMPARE(voice.amplitudeRamp.value, peakVolts(50, 0.45f));
}

void TestManualRun::firstDerivativeSampleIsDiscarded_data()
{
    QTest::addColumn<qint32>("currentSensor");
    QTest::addColumn<qint32>("voltageSensor");
    QTest::addColumn<qint32>("nullSensor");
    QTest::addColumn<bool>("firstStepPlayed");
    QTest::addColumn<int>("discarded");

    QTest::newRow("differentiating currents, step 0") << 1 << 0 << 0 << true << 1;
    QTest::newRow("differentiating voltages, step 0") << 0 << 1 << 0 << true << 1;
    QTest::newRow("differentiating I0, step 0") << 0 << 0 << 1 << true << 1;
    QTest::newRow("step 0 not played") << 1 << 1 << 1 << false << 0;
    QTest::newRow("plain sensors") << 0 << 0 << 0 << true << 0;
    QTest::newRow("inverting I0 only") << 0 << 0 << 2 << true << 0;
}

void TestManualRun::firstDerivativeSampleIsDiscarded()
{
    QFETCH(qint32, currentSensor);
    QFETCH(qint32, voltageSensor);
    QFETCH(qint32, nullSensor);
    QFETCH(bool, firstStepPlayed);
    QFETCH(int, discarded);

    const ProjectSettings settings = withSensors(currentSensor, voltageSensor, nullSensor);
    Bench bench(settings);
    // 47 Hz: one sample moves an oscillator by 47 units, 4800 samples by 33600 (mod 48000).
    ManualStep step = makeStep(0.1f, false, 47.0f);
    step.currentARms = 100;
    ManualStep unused = step;
    unused.used = false;
    Player player(bench, firstStepPlayed ? std::vector<ManualStep>{step} : std::vector<ManualStep>{unused, step},
                  settings, true);
    QVERIFY(!player.prepare());
    QCOMPARE(player.next().master.at(2).size(), std::size_t(4800));
    for (const Synth& synth : player.run().masterSynths())
        QCOMPARE(synth.voices[0].position, 33600.0 + 47.0 * discarded);
    for (int channel : {3, 4, 5})
        QCOMPARE(player.run().slaveSynths()[std::size_t(channel)].voices[0].position, 33600.0 + 47.0 * discarded);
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
    ManualStep step = makeStep(0.2f);
    step.voltageRRms = 10000;
    step.voltageSRms = 20000;
    step.voltageTRms = 30000;
    step.voltageARms = 5000;
    Player player(bench, {step}, settings, withSlave);
    QVERIFY(!player.prepare());
    const Player::Step played = player.next();
    QCOMPARE(played.master.size(), std::size_t(7));
    QVERIFY(std::fabs(peakOf(played.master.at(5)) - peakVolts(5000, 0.0226f)) < 1e-5);
    if (!withSlave) {
        QVERIFY(played.slave.empty());
        for (const Synth& synth : player.run().slaveSynths())
            QCOMPARE(synth.voices[0].amplitudeRamp.target, 0.0);
        return;
    }
    QCOMPARE(played.slave.size(), std::size_t(3));
    const double rms[] = {10000, 20000, 30000};
    for (int i = 0; i < 3; ++i) {
        const double expected = peakVolts(rms[i], 0.0226f);
        const int channel = channels[std::size_t(i)];
        QCOMPARE(player.run().slaveSynths()[std::size_t(channel)].voices[0].amplitudeRamp.target, expected);
        const std::vector<double>& volts = played.slave.at(channel);
        QCOMPARE(volts.size(), std::size_t(9600));
        QVERIFY(std::fabs(peakOf(volts) - expected) < 1e-5);
    }
}

// The orders and levels each synthesizer plays: (order, target amplitude) of every voice.
std::vector<std::pair<double, double>> playedComponents(const Synth& synth)
{
    std::vector<std::pair<double, double>> components;
    for (const Voice& voice : synth.voices)
        components.emplace_back(voice.harmonic, voice.amplitudeRamp.target);
    return components;
}

void TestManualRun::harmonicOrders()
{
    using Components = std::vector<std::pair<double, double>>;
    const ProjectSettings settings = plainSettings();
    Bench bench(settings);
    ManualStep step = makeStep(0.1f);
    step.currentBRms = 300;
    addHarmonic(step, 5, OutputSignal::CurrentB, 20);
    addHarmonic(step, 3, OutputSignal::CurrentB, 40);
    // Ten harmonics: the first five play; the third and fifth of the step before stop at once.
    ManualStep full = makeStep(0.1f);
    full.currentBRms = 300;
    for (int j = 0; j < kMaxHarmonics; ++j)
        addHarmonic(full, 2 * j + 2, OutputSignal::CurrentB, 10 + j);
    // A count beyond the step's capacity, as a damaged file may hold, reads no further.
    ManualStep damaged = full;
    damaged.harmonicsCount = 1000;
    // The same order twice adds up, as two sines of one order and phase do.
    ManualStep twice = makeStep(0.1f);
    twice.currentBRms = 300;
    addHarmonic(twice, 3, OutputSignal::CurrentB, 40);
    addHarmonic(twice, 3, OutputSignal::CurrentB, 25);

    Player player(bench, {step, full, damaged, twice}, settings);
    QVERIFY(!player.prepare());
    player.next();
    const Synth& ib = player.run().masterSynths()[1];
    QCOMPARE(playedComponents(ib), (Components{{1.0, peakVolts(300, 0.45f)}, {3.0, peakVolts(40, 0.45f)},
                                              {5.0, peakVolts(20, 0.45f)}}));
    // A signal without harmonic levels plays its fundamental alone.
    QCOMPARE(playedComponents(player.run().masterSynths()[2]), (Components{{1.0, 0.0}}));

    player.next();
    Components expected{{1.0, peakVolts(300, 0.45f)}};
    for (int j = 0; j < 5; ++j)
        expected.emplace_back(2.0 * j + 2.0, peakVolts(10 + j, 0.45f));
    QCOMPARE(playedComponents(ib), expected);

    player.next();
    QCOMPARE(playedComponents(ib), expected);

    player.next();
    const Components played = playedComponents(ib);
    QCOMPARE(played.size(), std::size_t(2));
    QCOMPARE(played[1].first, 3.0);
    QVERIFY(std::fabs(played[1].second - peakVolts(65, 0.45f)) < 1e-15);
}

// A new user's test: 20 and 15 kV stepped, then smoothly 12 kV with a third harmonic on UA
// and a fifth on the currents. No value entered comes near the 1 V of the "1:10" outputs, so
// the step plays, and while it ramps no output exceeds the larger of the two steps' crests.
void TestManualRun::smoothStepIntoHarmonicsStaysWithinBothSteps()
{
    const ProjectSettings settings; // as a new project has them: Rogowski coils on the currents
    Bench bench(settings);

    ManualStep first = makeStep(0.3f, false);
    first.voltageARms = 20000;
    first.voltageBRms = 15000;
    first.voltageBPhase = -120;
    ManualStep second = makeStep(0.5f, true);
    second.voltageARms = 12000;
    second.currentARms = 100;
    second.currentBRms = 100;
    second.currentCRms = 100;
    second.currentBPhase = -120;
    second.currentCPhase = 120;
    addHarmonic(second, 3, OutputSignal::VoltageA, 2000);
    Harmonic fifth;
    fifth.h = 5;
    for (OutputSignal current : {OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC})
        fifth.setRms(current, 20);
    QVERIFY(second.addHarmonic(fifth));

    Player player(bench, {first, second}, settings);
    const std::optional<SynthError> error = player.prepare();
    QVERIFY2(!error, error ? qPrintable(error->message) : "");
    player.next();
    const Player::Step played = player.next();

    const double ua = peakVolts(12000, 0.0226f);
    const double ua3 = peakVolts(2000, 0.0226f);
    const double ia = peakVolts(100, 0.45f);
    const double ia5 = peakVolts(20, 0.45f);
    struct Output {
        const char* name;
        int channel;
        double firstPeak;
        double secondPeak;
    };
    const Output outputs[] = {
        {"UA", 5, peakVolts(20000, 0.0226f), waveformPeak({{1, ua}, {3, ua3}}, false)},
        {"UB", 4, peakVolts(15000, 0.0226f), 0.0},
        {"IA", 2, 0.0, waveformPeak({{1, ia}, {5, ia5}}, true)},
        {"IB", 1, 0.0, waveformPeak({{1, ia}, {5, ia5}}, true)},
        {"IC", 0, 0.0, waveformPeak({{1, ia}, {5, ia5}}, true)},
    };
    // UA: 0.639 V before, 12 kV with its third after: neither near 1 V.
    QVERIFY(outputs[0].firstPeak < 0.64 && outputs[0].secondPeak < 0.45);
    for (const Output& output : outputs) {
        const std::vector<double>& volts = played.master.at(output.channel);
        QCOMPARE(volts.size(), std::size_t(24000));
        const double bound = std::max(output.firstPeak, output.secondPeak);
        QVERIFY2(peakOf(volts) <= bound + 2.0 / VMK70_DAC_CODE_MAX * 10.0,
                 qPrintable(QStringLiteral("%1: %2 V against %3 V").arg(QLatin1String(output.name)).arg(peakOf(volts)).arg(bound)));
        // The ramp ends on the step's last sample: its last cycle is nearly the new waveform.
        const std::vector<double> lastCycle(volts.end() - 960, volts.end());
        QVERIFY2(std::fabs(peakOf(lastCycle) - output.secondPeak) <= 0.05 * bound,
                 qPrintable(QStringLiteral("%1: %2 V at the end").arg(QLatin1String(output.name)).arg(peakOf(lastCycle))));
    }
}

void TestManualRun::harmonicEntersAndLeavesAlongTheRamp_data()
{
    QTest::addColumn<bool>("entering");
    QTest::addColumn<bool>("differentiating");

    QTest::newRow("a third entering UA") << true << false;
    QTest::newRow("a third leaving UA") << false << false;
    QTest::newRow("a third entering UA, C-R divider") << true << true;
    QTest::newRow("a third leaving UA, C-R divider") << false << true;
}

// UA keeps its 12 kV while a smooth step of 0.5 s brings in a 2 kV third harmonic, or takes
// it away. Measured cycle by cycle on the played samples, the harmonic moves in a straight
// line between 0 V and its level; the stepped step after it plays the level reached.
void TestManualRun::harmonicEntersAndLeavesAlongTheRamp()
{
    QFETCH(bool, entering);
    QFETCH(bool, differentiating);

    const ProjectSettings settings = withSensors(CtPlain, differentiating ? 1 : 0, CtPlain);
    Bench bench(settings);
    ManualStep without = makeStep(0.2f, false);
    without.voltageARms = 12000;
    without.voltageAPhase = 40;
    ManualStep with = without;
    addHarmonic(with, 3, OutputSignal::VoltageA, 2000);
    ManualStep ramp = entering ? with : without;
    ramp.timeout = 0.5f;
    ramp.isInterpolated = true;
    const ManualStep& after = entering ? with : without;

    Player player(bench, {entering ? without : with, ramp, after}, settings);
    QVERIFY(!player.prepare());
    player.next();
    const std::vector<double> volts = player.next().master.at(5);
    const std::vector<double> next = player.next().master.at(5);

    // A differentiating divider plays the third at three times its level (50 Hz).
    const double level = (differentiating ? 3.0 : 1.0) * peakVolts(2000, 0.0226f);
    const double fundamental = peakVolts(12000, 0.0226f);
    const double tolerance = 0.005 * level;
    QCOMPARE(volts.size(), std::size_t(24000));
    for (std::size_t cycle = 0; cycle < 25; ++cycle) {
        // Over one cycle of the fundamental the ramp has moved half a cycle's worth further on
        // average than at its start.
        const double moved = (960.0 * cycle + 480.5) / 24000.0;
        const double expected = level * (entering ? moved : 1.0 - moved);
        const Component third = componentAt(volts, 960 * cycle, 960, 150.0);
        QVERIFY2(std::fabs(third.amplitude - expected) < tolerance,
                 qPrintable(QStringLiteral("cycle %1: %2 V instead of %3 V").arg(cycle).arg(third.amplitude).arg(expected)));
        // The ramping third leaks a little into one cycle's measure of the fundamental.
        QVERIFY(std::fabs(componentAt(volts, 960 * cycle, 960, 50.0).amplitude - fundamental) < tolerance);
    }
    // It starts from 0 V and ends at its level (or the reverse).
    const double firstCycle = componentAt(volts, 0, 960, 150.0).amplitude;
    const double lastCycle = componentAt(volts, 23040, 960, 150.0).amplitude;
    QVERIFY(entering ? firstCycle < 0.03 * level && lastCycle > 0.97 * level
                     : firstCycle > 0.97 * level && lastCycle < 0.03 * level);

    const Component third = componentAt(next, 0, next.size(), 150.0);
    QVERIFY2(std::fabs(third.amplitude - (entering ? level : 0.0)) < 1e-5, qPrintable(QString::number(third.amplitude)));
}

void TestManualRun::sameStepAfterAnyHistory_data()
{
    QTest::addColumn<std::vector<int>>("history"); // the harmonic order of each step before, 0 for none
    QTest::addColumn<bool>("smoothHistory");
    QTest::addColumn<bool>("differentiating");

    for (bool differentiating : {false, true}) {
        const QByteArray sensor = differentiating ? ", Rogowski coil" : "";
        const auto row = [&sensor](const char* name) -> QTestData& {
            return QTest::newRow((QByteArray(name) + sensor).constData());
        };
        row("as the first step") << std::vector<int>{} << false << differentiating;
        row("after a step with none") << std::vector<int>{0} << false << differentiating;
        row("after a step with a fifth") << std::vector<int>{5} << false << differentiating;
        row("after smooth steps with a fifth, then a seventh") << std::vector<int>{5, 7} << true << differentiating;
        row("after a fifth, then none") << std::vector<int>{5, 0} << false << differentiating;
    }
}

// IA 1000 A at 30° with a 200 A third and a 100 A seventh plays the same waveform against its
// fundamental whatever the steps before it held: measured on the samples, each harmonic has
// its level and its order times the fundamental's phase (a differentiating coil: order times
// the level, and each component a quarter of its own cycle ahead).
void TestManualRun::sameStepAfterAnyHistory()
{
    QFETCH(std::vector<int>, history);
    QFETCH(bool, smoothHistory);
    QFETCH(bool, differentiating);

    const ProjectSettings settings = withSensors(differentiating ? RogowskiDifferentiating : CtPlain, DividerPlain, CtPlain);
    Bench bench(settings);
    std::vector<ManualStep> steps;
    for (int order : history) {
        // 52.5 Hz for 0.1 s leaves the fundamental a quarter cycle on, where the harmonics'
        // oscillators are at other fractions of their cycles.
        ManualStep before = makeStep(0.1f, smoothHistory, 52.5f);
        before.currentARms = 800;
        before.currentAPhase = -70;
        if (order > 0)
            addHarmonic(before, order, OutputSignal::CurrentA, 300);
        steps.push_back(before);
    }
    ManualStep step = makeStep(0.2f, false, 50.0f);
    step.currentARms = 1000;
    step.currentAPhase = 30;
    addHarmonic(step, 3, OutputSignal::CurrentA, 200);
    addHarmonic(step, 7, OutputSignal::CurrentA, 100);
    steps.push_back(step);
    Player player(bench, steps, settings);
    QVERIFY(!player.prepare());
    for (std::size_t i = 0; i < history.size(); ++i)
        player.next();
    const std::vector<double> volts = player.next().master.at(2);
    QCOMPARE(volts.size(), std::size_t(9600)); // ten cycles of 50 Hz

    const double lead = differentiating ? 90.0 : 0.0;
    const auto gain = [differentiating](int order) { return differentiating ? double(order) : 1.0; };
    const Component fundamental = componentAt(volts, 0, volts.size(), 50.0);
    QVERIFY(std::fabs(fundamental.amplitude - peakVolts(1000, 0.45f)) < 1e-5);
    // The angle of the fundamental's oscillator; a first step starts it at 0, or one sample on
    // where the first derivative sample is discarded (0.375° at 50 Hz).
    const double angle = fundamental.phase - lead - 30.0;
    if (history.empty())
        QVERIFY(std::fabs(angleBetween(angle, differentiating ? 0.375 : 0.0)) < 1e-3);
    for (const auto& [order, rms] : {std::pair<int, double>{3, 200}, {7, 100}}) {
        const Component harmonic = componentAt(volts, 0, volts.size(), 50.0 * order);
        QVERIFY2(std::fabs(harmonic.amplitude - gain(order) * peakVolts(rms, 0.45f)) < 1e-5,
                 qPrintable(QStringLiteral("order %1: %2 V").arg(order).arg(harmonic.amplitude)));
        const double expectedPhase = order * (angle + 30.0) + lead;
        QVERIFY2(std::fabs(angleBetween(harmonic.phase, expectedPhase)) < 0.01,
                 qPrintable(QStringLiteral("order %1: %2° instead of %3°").arg(order).arg(harmonic.phase).arg(expectedPhase)));
    }
    // Sample by sample: the waveform against its fundamental, nothing else in it.
    for (std::size_t k = 0; k < volts.size(); ++k) {
        const double theta = 2.0 * M_PI * 50.0 * double(k) / 48000.0 + (angle + 30.0) * M_PI / 180.0;
        double expected = 0.0;
        for (const auto& [order, rms] : {std::pair<int, double>{1, 1000}, {3, 200}, {7, 100}})
            expected += gain(order) * peakVolts(rms, 0.45f) * std::sin(order * theta + lead * M_PI / 180.0);
        QVERIFY2(std::fabs(volts[k] - expected) < 1e-5, qPrintable(QString::number(k)));
    }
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
    ManualStep step = makeStep(0.1f);
    step.currentNullRms = 10.0f;
    ManualRun run;
    QVERIFY(!run.setStep(step, settings, bench.layout(true)));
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
        const std::vector<double> i0 = playOne(bench, step, settings, true).master.at(6);
        const std::vector<double> i0Upright = playOne(bench, step, upright, true).master.at(6);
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

    QTest::ignoreMessage(QtCriticalMsg, "Signal already added (output=3)");
    QCOMPARE(ManualRun::addChannelSignal(list, 0.2, 0.0, 3, 1.0), ManualRun::AddResult::DuplicateChannel);
    QCOMPARE(list.size(), std::size_t(2));
}

QTEST_APPLESS_MAIN(TestManualRun)
#include "tst_manualrun.moc"
