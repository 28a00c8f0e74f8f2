/*
 * Checks how the signals of one step become blocks of DAC words for a master and a slave module.
 * Two paths are exercised: generateSamples draws samples from one synthesizer per channel, while
 * fromSamples takes samples that are already in the signals. Both sort the signals by channel in
 * place and interleave their samples into words, block by block, so the tests read the caller's
 * signal lists again after the call and compare them with the decoded words. Refusals come back as
 * a SynthError inside the result. The sine table is built once, before any test plays a
 * synthesizer.
 */
#include "modules.h"

#include "synth/sampleblocks.h"
#include "synth/sinetable.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// One DAC code on the 10.0 range, the rounding allowed when a word is decoded and compared with
// its sample. It does not fit a channel with the divided output, whose range is 1.0.
constexpr double kDirectCodeStep = 10.0 / VMK70_DAC_CODE_MAX;

// With no samples given, the signal suits generateSamples, which fills it; fromSamples needs them
// passed in.
ChannelSignal signalOn(int channel, std::vector<double> samples = {})
{
    ChannelSignal signal;
    signal.channel = channel;
    signal.samples = std::move(samples);
    return signal;
}

// Index c in the result serves channel c. The tests make 7 for the master and 6 for the slave, so
// a slave channel above 5 has no synthesizer even where the module has 8 channels.
std::vector<Synth> makeSynths(int count, double frequency = 50.0)
{
    std::vector<Synth> synths(static_cast<std::size_t>(count));
    for (std::size_t c = 0; c < synths.size(); ++c) {
        synths[c].allocateVoices(1);
        // A distinct amplitude per channel shows which synthesizer fed which signal.
        synths[c].set(0.5 + 0.25 * double(c), 15.0 * double(c), frequency, 0, false, false);
    }
    return synths;
}

// The synthesizer is taken by value, so drawing advances only the copy. A saved state can
// therefore be replayed from the same start for several comparisons.
std::vector<double> draw(Synth synth, int count)
{
    std::vector<double> samples(static_cast<std::size_t>(count));
    for (double& s : samples)
        s = synth.next();
    return samples;
}

} // namespace

// Qt Test can only store a std::vector<int> in a data column once the type is known to the
// meta-type system. The macro has to stand outside any namespace and before the first addColumn
// that uses the type.
Q_DECLARE_METATYPE(std::vector<int>)

class TestSampleBlocks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with its data by name: the function ending in _data fills the table,
    // then the test of the same name runs once per row. Renaming one of the two breaks the pair.
    void blockCountFollowsDuration_data();
    void blockCountFollowsDuration();
    void zeroFrequencyPlaysTheOffset();
    void frequencyLimit_data();
    void frequencyLimit();
    void refusals_data();
    void refusals();
    void bufferSizeLimit_data();
    void bufferSizeLimit();
    void eachSynthAdvancesOncePerSampleOfItsSignal();
    void wordsDecodeToTheSamples();
    void interleavesInChannelOrder();
    void slaveBlocks();
    void recordedSignalsArePaddedAndCut();
    void recordedRefusals();
    void noSamplesNoBlocks();
    void inputWordsPerBlock_data();
    void inputWordsPerBlock();
};

void TestSampleBlocks::initTestCase()
{
    buildSineTable();
}

// At 48000 samples per second a block is 4800 samples, or 100 ms, and only whole blocks count. 250
// ms gives 250 / 100 = 2 blocks and the last 50 ms are dropped; 99 ms gives none. A negative
// duration is not refused but yields zero blocks.
void TestSampleBlocks::blockCountFollowsDuration_data()
{
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("blockCount");

    QTest::newRow("250 ms") << 250 << 2;
    QTest::newRow("100 ms") << 100 << 1;
    QTest::newRow("99 ms") << 99 << 0;
    QTest::newRow("0 ms") << 0 << 0;
    QTest::newRow("negative") << -500 << 0;
    QTest::newRow("1 s") << 1000 << 10;
}

void TestSampleBlocks::blockCountFollowsDuration()
{
    QFETCH(int, durationMs);
    QFETCH(int, blockCount);

    Modules modules;
    Modules::enable(modules.master, {0, 2});
    std::vector<Synth> master = makeSynths(7);
    std::vector<Synth> slave = makeSynths(6);
    // Listed out of channel order on purpose: neither the sizes nor the success of the call may
    // depend on the caller's order.
    std::vector<ChannelSignal> masterSignals{signalOn(2), signalOn(0)};
    std::vector<ChannelSignal> slaveSignals;
    const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                    50.0, master, slave, durationMs);
    QVERIFY(result.ok());
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.blockMs, 100);
    QCOMPARE(blocks.blockCount, blockCount);
    QCOMPARE(blocks.masterBlocks.size(), std::size_t(blockCount));
    QCOMPARE(blocks.slaveBlocks.size(), std::size_t(blockCount));
    // The words per block follow from the number of signals, 2 · 4800 = 9600, and hold even in the
    // rows that produce no block at all.
    QCOMPARE(blocks.masterWords, 2 * 4800);
    for (const auto& block : blocks.masterBlocks)
        QCOMPARE(block.size(), std::size_t(2 * 4800));
    // The signals are cut to the blocks as well: for 250 ms each keeps 2 · 4800 = 9600 samples,
    // not the 12000 of the full duration.
    for (const ChannelSignal& s : masterSignals)
        QCOMPARE(s.samples.size(), std::size_t(blockCount) * 4800);
    // generateSamples leaves the step index at 0 and puts no input bytes into the result.
    QCOMPARE(blocks.stepIndex, 0);
    QVERIFY(blocks.inBytes.isEmpty());
}

void TestSampleBlocks::zeroFrequencyPlaysTheOffset()
{
    Modules modules;
    Modules::enable(modules.master, {1, 3});
    std::vector<Synth> master = makeSynths(7);
    std::vector<Synth> slave = makeSynths(6);
    const std::vector<Synth> before = master;
    // Channel 3 starts with a stale sample of 7.0. It must be replaced and not kept in front of
    // the new ones, which the size and all-zero checks below would show.
    std::vector<ChannelSignal> masterSignals{signalOn(3, {7.0}), signalOn(1)};
    std::vector<ChannelSignal> slaveSignals;
    const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                    0.0, master, slave, 300);
    QVERIFY(result.ok());
    QCOMPARE(result.blocks().blockCount, 3);
    for (const ChannelSignal& s : masterSignals) {
        QCOMPARE(s.samples.size(), std::size_t(3 * 4800));
        QVERIFY(std::all_of(s.samples.begin(), s.samples.end(), [](double v) { return v == 0.0; }));
        // QCOMPARE on doubles is a relative comparison, and relative to 0.0 nothing but zero
        // passes, so this demands an exact zero.
        QCOMPARE(s.peak, 0.0);
    }
    for (const auto& block : result.blocks().masterBlocks) {
        for (quint32 word : block)
            QCOMPARE(vmk70::dacWordCode(word), 0);
    }
    // At zero frequency the synthesizers are not played at all. Position and frequency ramp must
    // stay where they were, so that a later step goes on from the same phase.
    for (std::size_t c = 0; c < master.size(); ++c) {
        QCOMPARE(master[c].voices[0].position, before[c].voices[0].position);
        QCOMPARE(master[c].frequencyRamp.value, before[c].frequencyRamp.value);
    }
}

// The limit is half the output rate, 48000 / 2 = 24000 Hz, and is itself excluded. Only the upper
// side is bounded, so -50 Hz passes. Not-a-number has its own row because every ordered comparison
// with it is false: a check written as "refuse if frequency >= limit" would let it through.
void TestSampleBlocks::frequencyLimit_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("23999 Hz") << 23999.0 << true;
    QTest::newRow("24000 Hz") << 24000.0 << false;
    QTest::newRow("30000 Hz") << 30000.0 << false;
    QTest::newRow("negative") << -50.0 << true;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
}

void TestSampleBlocks::frequencyLimit()
{
    QFETCH(double, frequency);
    QFETCH(bool, accepted);

    Modules modules;
    Modules::enable(modules.master, {0});
    std::vector<Synth> master = makeSynths(7, frequency);
    std::vector<Synth> slave = makeSynths(6);
    std::vector<ChannelSignal> masterSignals{signalOn(0)};
    std::vector<ChannelSignal> slaveSignals;
    const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                    frequency, master, slave, 100);
    QCOMPARE(result.ok(), accepted);
    if (!accepted) {
        QCOMPARE(result.error().message, QStringLiteral("Bad frequency"));
        QCOMPARE(result.error().kind, SynthError::Kind::Runtime);
        // A refusal comes before any sample is written, so the caller's signal is still as empty
        // as it was passed in.
        QVERIFY(masterSignals[0].samples.empty());
    }
}

// An empty message marks a row that must succeed. The slave's signal count and channel numbers are
// checked even where the slave is switched off; only the comparison of the two rates depends on
// withSlave.
void TestSampleBlocks::refusals_data()
{
    QTest::addColumn<int>("masterChannels");
    QTest::addColumn<int>("slaveChannels");
    QTest::addColumn<std::vector<int>>("masterList");
    QTest::addColumn<std::vector<int>>("slaveList");
    QTest::addColumn<bool>("withSlave");
    QTest::addColumn<double>("slaveRate");
    QTest::addColumn<QString>("message");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString size = QStringLiteral("Incorrect signal array size");
    const QString channel = QStringLiteral("Wrong channel");
    const QString rates = QStringLiteral("Different out frequencies of modules");

    QTest::newRow("seven signals on four channels")
        << 4 << 8 << std::vector<int>{0, 1, 2, 3, 4, 5, 6} << std::vector<int>{} << false << 48000.0 << size;
    // Channel 0 appears twice just to reach five signals. All the channel numbers are valid, so
    // only the count can cause the refusal.
    QTest::newRow("five slave signals on four channels")
        << 7 << 4 << std::vector<int>{0} << std::vector<int>{0, 1, 2, 3, 0} << false << 48000.0 << size;
    QTest::newRow("channel 6 on four channels")
        << 4 << 8 << std::vector<int>{0, 6} << std::vector<int>{} << false << 48000.0 << channel;
    QTest::newRow("negative channel")
        << 7 << 8 << std::vector<int>{-1} << std::vector<int>{} << false << 48000.0 << channel;
    QTest::newRow("slave channel 4 on four channels")
        << 7 << 4 << std::vector<int>{0} << std::vector<int>{4} << false << 48000.0 << channel;
    // Channel 6 exists on a slave with 8 channels, but makeSynths(6) ends at index 5. The channel
    // must therefore be checked against the number of synthesizers too, or the lookup would run
    // past the end of the vector.
    QTest::newRow("slave channel without a synthesizer")
        << 7 << 8 << std::vector<int>{0} << std::vector<int>{6} << false << 48000.0 << channel;
    QTest::newRow("slave at another rate")
        << 7 << 8 << std::vector<int>{0} << std::vector<int>{3} << true << 44100.0 << rates;
    // Not-a-number is unequal to every rate, so it has to be refused as a different rate.
    QTest::newRow("slave rate not a number")
        << 7 << 8 << std::vector<int>{0} << std::vector<int>{3} << true << nan << rates;
    QTest::newRow("another rate without the slave")
        << 7 << 8 << std::vector<int>{0} << std::vector<int>{3} << false << 44100.0 << QString();
    QTest::newRow("same rates with the slave")
        << 7 << 8 << std::vector<int>{0} << std::vector<int>{3} << true << 48000.0 << QString();
    // The count is checked before the rates, the rates before the channels.
    QTest::newRow("count first")
        << 1 << 8 << std::vector<int>{0, 9} << std::vector<int>{} << true << 44100.0 << size;
    // The slave has no signals here, yet its rate is still compared because withSlave is set.
    QTest::newRow("rates before channels")
        << 7 << 8 << std::vector<int>{9} << std::vector<int>{} << true << 44100.0 << rates;
}

void TestSampleBlocks::refusals()
{
    QFETCH(int, masterChannels);
    QFETCH(int, slaveChannels);
    QFETCH(std::vector<int>, masterList);
    QFETCH(std::vector<int>, slaveList);
    QFETCH(bool, withSlave);
    QFETCH(double, slaveRate);
    QFETCH(QString, message);

    Modules modules(masterChannels, slaveChannels);
    Modules::enable(modules.master, {0});
    Modules::enable(modules.slave, {3});
    modules.slave.outFreq = slaveRate;
    modules.transmitter.setWithSlave(withSlave);
    std::vector<Synth> master = makeSynths(7);
    std::vector<Synth> slave = makeSynths(6);
    std::vector<ChannelSignal> masterSignals;
    std::vector<ChannelSignal> slaveSignals;
    for (int c : masterList)
        masterSignals.push_back(signalOn(c));
    for (int c : slaveList)
        slaveSignals.push_back(signalOn(c));

    const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                    50.0, master, slave, 200);
    if (message.isEmpty()) {
        QVERIFY(result.ok());
        QCOMPARE(result.blocks().blockCount, 2);
        return;
    }
    QVERIFY(!result.ok());
    QCOMPARE(result.error().message, message);
    QCOMPARE(result.error().kind, SynthError::Kind::Runtime);
    // Neither list may have been touched, whichever of the two caused the refusal.
    for (const auto* list : {&masterSignals, &slaveSignals}) {
        for (const ChannelSignal& s : *list)
            QVERIFY(s.samples.empty());
    }
    // makeSynths gives synthesizer 0 a second argument of 15 · 0 = 0, so its position starts at
    // zero. It must still be there, as a refused step may not advance the phase.
    QCOMPARE(master[0].voices[0].position, 0.0);
}

// The function takes bare counts, so the limit can be tested without building hundreds of signals.
// With 4800 samples per signal, 873 signals need 4190400 words and fit, while 874 need 4195200 and
// do not. Either module can cause the refusal by itself.
void TestSampleBlocks::bufferSizeLimit_data()
{
    QTest::addColumn<qint64>("masterCount");
    QTest::addColumn<qint64>("slaveCount");
    QTest::addColumn<bool>("refused");

    QTest::newRow("873 signals fill 4190400 words") << qint64(873) << qint64(0) << false;
    QTest::newRow("874 master signals") << qint64(874) << qint64(3) << true;
    QTest::newRow("874 slave signals") << qint64(7) << qint64(874) << true;
    QTest::newRow("a full module") << qint64(255) << qint64(255) << false;
}

void TestSampleBlocks::bufferSizeLimit()
{
    QFETCH(qint64, masterCount);
    QFETCH(qint64, slaveCount);
    QFETCH(bool, refused);

    const std::optional<SynthError> error = blockBufferError(masterCount, slaveCount);
    QCOMPARE(error.has_value(), refused);
    if (refused) {
        // This is the one refusal in these tests of kind OutOfRange; the others whose kind is
        // checked are Runtime.
        QCOMPARE(error->kind, SynthError::Kind::OutOfRange);
        QCOMPARE(error->message, QStringLiteral("Samples count larger than internal buffer in generateSamples"));
    }
}

void TestSampleBlocks::eachSynthAdvancesOncePerSampleOfItsSignal()
{
    Modules modules;
    Modules::enable(modules.master, {1, 4});
    Modules::enable(modules.slave, {2});
    modules.transmitter.setWithSlave(true);
    // 47 Hz does not return to its start after two blocks, so the positions show the advance.
    std::vector<Synth> master = makeSynths(7, 47.0);
    std::vector<Synth> slave = makeSynths(6, 47.0);
    // Copies of the state before the call serve as the reference, since generateSamples advances
    // the originals.
    const std::vector<Synth> masterBefore = master;
    const std::vector<Synth> slaveBefore = slave;
    std::vector<ChannelSignal> masterSignals{signalOn(4), signalOn(1)};
    std::vector<ChannelSignal> slaveSignals{signalOn(2)};
    QVERIFY(generateSamples(modules.transmitter, masterSignals, slaveSignals, 47.0, master, slave, 200).ok());

    // Steps a copy one sample at a time instead of computing the phase in closed form, so the
    // expected position is built up sample by sample, as in playback.
    const auto advancedBy = [](Synth synth, int samples) {
        for (int k = 0; k < samples; ++k)
            synth.next();
        return synth.voices[0].position;
    };
    for (std::size_t c = 0; c < master.size(); ++c) {
        // Only channels 1 and 4 carry signals. Their synthesizers move by 2 · 4800 = 9600 samples,
        // and the others must not move, or a channel switched on later would start at a shifted
        // phase.
        const bool used = c == 1 || c == 4;
        QCOMPARE(master[c].voices[0].position, advancedBy(masterBefore[c], used ? 9600 : 0));
    }
    for (std::size_t c = 0; c < slave.size(); ++c)
        QCOMPARE(slave[c].voices[0].position, advancedBy(slaveBefore[c], c == 2 ? 9600 : 0));
    QVERIFY(master[1].voices[0].position != masterBefore[1].voices[0].position);

    // The samples are those of the synthesizer of the signal's own channel.
    QCOMPARE(masterSignals[0].channel, 1);
    QCOMPARE(masterSignals[0].samples, draw(masterBefore[1], 9600));
    QCOMPARE(masterSignals[1].samples, draw(masterBefore[4], 9600));
    QCOMPARE(slaveSignals[0].samples, draw(slaveBefore[2], 9600));
    for (const ChannelSignal& signal : masterSignals) {
        double peak = 0.0;
        for (double v : signal.samples)
            peak = std::max(peak, std::fabs(v));
        QCOMPARE(signal.peak, peak);
    }
    // Channel 4 has amplitude 0.5 + 0.25 · 4 = 1.5. At 47 Hz a cycle has about 1021 samples, so
    // the nearest sample misses the crest by less than 1e-5, well inside the tolerance.
    QVERIFY(std::fabs(masterSignals[1].peak - 1.5) < 1e-4);
}

void TestSampleBlocks::wordsDecodeToTheSamples()
{
    Modules modules;
    Modules::enable(modules.master, {0, 1, 2, 3, 4, 5, 6});
    modules.master.config.channel[6].output = VMK70_OUTPUT_DIV10;
    std::vector<Synth> master = makeSynths(7);
    // makeSynths would give channel 6 an amplitude of 0.5 + 0.25 · 6 = 2.0, beyond the 1.0 range
    // of its divided output. 0.9 keeps it within the range, so the words can follow the samples.
    master[6].set(0.9, 0.0, 50.0, 0, false, false);
    std::vector<Synth> slave = makeSynths(6);
    std::vector<ChannelSignal> masterSignals;
    for (int c = 6; c >= 0; --c)
        masterSignals.push_back(signalOn(c));
    std::vector<ChannelSignal> slaveSignals;
    const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                    50.0, master, slave, 300);
    QVERIFY(result.ok());
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.masterWords, 7 * 4800);
    for (int b = 0; b < blocks.blockCount; ++b) {
        const std::vector<quint32>& block = blocks.masterBlocks[std::size_t(b)];
        for (int s = 0; s < 4800; ++s) {
            for (int k = 0; k < 7; ++k) {
                // A block holds one word per signal for sample 0, then for sample 1, and so on.
                // Channel k of sample s is therefore at s · 7 + k, while the signal itself runs on
                // across blocks at b · 4800 + s.
                const quint32 word = block[std::size_t(s * 7 + k)];
                QCOMPARE(vmk70::dacWordChannel(word), k);
                // The same code stands for a tenth of the value on the divided channel, so both
                // the decoding and the tolerance use the range of the channel.
                const double range = k == 6 ? 1.0 : 10.0;
                const double sample = masterSignals[std::size_t(k)].samples[std::size_t(b * 4800 + s)];
                if (std::fabs(vmk70::decodeDacWord(word, range) - sample) > range / VMK70_DAC_CODE_MAX)
                    QFAIL(qPrintable(QStringLiteral("block %1 sample %2 channel %3").arg(b).arg(s).arg(k)));
            }
        }
    }
}

void TestSampleBlocks::interleavesInChannelOrder()
{
    Modules modules(4, 8);
    Modules::enable(modules.master, {0, 1, 2});
    std::vector<ChannelSignal> masterSignals;
    for (int c : {2, 1, 0}) {
        std::vector<double> samples(9600);
        // Each value tells where it came from: the channel gives 0 to 2, the second block adds 3,
        // and the place in the block adds at most 0.4799. Channel 2 at sample 4807 is 2 + 0.0007 +
        // 3 = 5.0007, so a swapped channel or block is off by at least 0.5.
        for (std::size_t s = 0; s < samples.size(); ++s)
            samples[s] = double(c) + double(s % 4800) * 1e-4 + (s >= 4800 ? 3.0 : 0.0);
        masterSignals.push_back(signalOn(c, samples));
    }
    std::vector<ChannelSignal> slaveSignals;
    const StepBlocksResult result = fromSamples(modules.transmitter, masterSignals, slaveSignals);
    QVERIFY(result.ok());
    QCOMPARE(masterSignals[0].channel, 0);
    QCOMPARE(masterSignals[1].channel, 1);
    QCOMPARE(masterSignals[2].channel, 2);
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.blockCount, 2);
    for (int b = 0; b < 2; ++b) {
        // Checking every seventh sample is enough to catch a wrong order and keeps the number of
        // comparisons down.
        for (int s = 0; s < 4800; s += 7) {
            for (int k = 0; k < 3; ++k) {
                const quint32 word = blocks.masterBlocks[std::size_t(b)][std::size_t(3 * s + k)];
                QCOMPARE(vmk70::dacWordChannel(word), k);
                const double expected = k + s * 1e-4 + 3.0 * b;
                QVERIFY(std::fabs(vmk70::decodeDacWord(word, 10.0) - expected) <= kDirectCodeStep);
            }
        }
    }
}

void TestSampleBlocks::slaveBlocks()
{
    // Without slave signals every slave block is empty.
    {
        Modules modules;
        Modules::enable(modules.master, {2});
        std::vector<Synth> master = makeSynths(7);
        std::vector<Synth> slave = makeSynths(6);
        std::vector<ChannelSignal> masterSignals{signalOn(2)};
        std::vector<ChannelSignal> slaveSignals;
        const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals,
                                                        slaveSignals, 50.0, master, slave, 300);
        QVERIFY(result.ok());
        QCOMPARE(result.blocks().slaveWords, 0);
        // The list still has one entry per master block, so both lists can be walked with the same
        // index.
        QCOMPARE(result.blocks().slaveBlocks.size(), std::size_t(3));
        for (const auto& block : result.blocks().slaveBlocks)
            QVERIFY(block.empty());
    }
    // With them, master block k and slave block k cover the same samples.
    Modules modules(7, 8);
    Modules::enable(modules.master, {0});
    Modules::enable(modules.slave, {3, 4, 5});
    modules.transmitter.setWithSlave(true);
    std::vector<Synth> master = makeSynths(7);
    std::vector<Synth> slave = makeSynths(6);
    std::vector<ChannelSignal> masterSignals{signalOn(0)};
    std::vector<ChannelSignal> slaveSignals{signalOn(5), signalOn(4), signalOn(3)};
    const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                    50.0, master, slave, 200);
    QVERIFY(result.ok());
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.slaveWords, 3 * 4800);
    QCOMPARE(blocks.slaveBlocks.size(), std::size_t(2));
    // Block 1, sample 100, third signal. Sorted by channel the slave signals are 3, 4, 5, so the
    // word belongs to channel 5, and its sample is number 4800 + 100 = 4900 of the signal.
    const quint32 word = blocks.slaveBlocks[1][3 * 100 + 2];
    QCOMPARE(vmk70::dacWordChannel(word), 5);
    QVERIFY(std::fabs(vmk70::decodeDacWord(word, 10.0) - slaveSignals[2].samples[4900]) <= kDirectCodeStep);
}

void TestSampleBlocks::recordedSignalsArePaddedAndCut()
{
    Modules modules;
    Modules::enable(modules.master, {0, 1});
    // The lengths differ: 9600 samples are exactly two blocks, 10000 are two blocks and 400
    // samples over.
    std::vector<ChannelSignal> masterSignals{signalOn(1, std::vector<double>(9600, 0.5)),
                                             signalOn(0, std::vector<double>(10000, -0.25))};
    std::vector<ChannelSignal> slaveSignals;
    const StepBlocksResult result = fromSamples(modules.transmitter, masterSignals, slaveSignals);
    QVERIFY(result.ok());
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.blockCount, 2);
    QCOMPARE(blocks.blockMs, 100);
    QCOMPARE(blocks.masterBlocks.size(), std::size_t(2));
    QCOMPARE(blocks.inWords, 200);
    // The shorter signal is filled with zeros up to the longest one. The surplus 400 samples stay
    // in the signals but reach no block, since 10000 / 4800 gives 2.
    for (const ChannelSignal& s : masterSignals)
        QCOMPARE(s.samples.size(), std::size_t(10000));
    QCOMPARE(masterSignals[1].samples[9599], 0.5);
    QCOMPARE(masterSignals[1].samples[9600], 0.0);
    QCOMPARE(masterSignals[1].samples[9999], 0.0);
    const std::vector<quint32>& last = blocks.masterBlocks[1];
    // The last sample of the last block, channel 0 first. Channel 0 holds -0.25, so adding 0.25
    // should leave about zero; channel 1 follows with 0.5.
    QVERIFY(std::fabs(vmk70::decodeDacWord(last[2 * 4799], 10.0) + 0.25) <= kDirectCodeStep);
    QVERIFY(std::fabs(vmk70::decodeDacWord(last[2 * 4799 + 1], 10.0) - 0.5) <= kDirectCodeStep);
}

void TestSampleBlocks::recordedRefusals()
{
    Modules modules(4, 4);
    std::vector<ChannelSignal> slaveSignals;
    std::vector<ChannelSignal> tooMany(5, signalOn(0, {1.0}));
    StepBlocksResult result = fromSamples(modules.transmitter, tooMany, slaveSignals);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().message, QStringLiteral("Incorrect signal array size"));

    // Channel 4 is the first one past the end of a module with channels 0 to 3.
    std::vector<ChannelSignal> wrong{signalOn(4, {1.0})};
    result = fromSamples(modules.transmitter, wrong, slaveSignals);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().message, QStringLiteral("Wrong channel"));
    QCOMPARE(result.error().kind, SynthError::Kind::Runtime);

    // Recorded signals are not subject to the rate checks of synthesized ones.
    modules.slave.outFreq = 1000.0;
    modules.transmitter.setWithSlave(true);
    std::vector<ChannelSignal> fine{signalOn(0, std::vector<double>(4800, 0.1))};
    Modules::enable(modules.master, {0});
    result = fromSamples(modules.transmitter, fine, slaveSignals);
    QVERIFY(result.ok());
    QCOMPARE(result.blocks().blockCount, 1);
}

void TestSampleBlocks::noSamplesNoBlocks()
{
    Modules modules;
    std::vector<ChannelSignal> masterSignals{signalOn(0), signalOn(1)};
    std::vector<ChannelSignal> slaveSignals{signalOn(3)};
    StepBlocksResult result = fromSamples(modules.transmitter, masterSignals, slaveSignals);
    QVERIFY(result.ok());
    QCOMPARE(result.blocks().blockCount, 0);
    // With no samples in any signal the word counts are zero as well, although there are signals.
    // generateSamples differs here: it reports its words per block even for zero blocks.
    QCOMPARE(result.blocks().masterWords, 0);
    QCOMPARE(result.blocks().slaveWords, 0);
    QVERIFY(result.blocks().masterBlocks.empty());
    QVERIFY(result.blocks().slaveBlocks.empty());

    // Fewer samples than a block: nothing to play either.
    std::vector<ChannelSignal> shortSignals{signalOn(0, std::vector<double>(4799, 0.1))};
    std::vector<ChannelSignal> none;
    result = fromSamples(modules.transmitter, shortSignals, none);
    QVERIFY(result.ok());
    QCOMPARE(result.blocks().blockCount, 0);
    QVERIFY(result.blocks().masterBlocks.empty());
}

// The block length is rounded up to whole milliseconds: 4800 / 44100 s is 108.8 ms and becomes
// 109. The input words are rounded up too: 2001 · 0.1 = 200.1 becomes 201, and 2000 · 0.109 gives
// 218.
void TestSampleBlocks::inputWordsPerBlock_data()
{
    QTest::addColumn<double>("outFreq");
    QTest::addColumn<double>("inWordRate");
    QTest::addColumn<int>("blockMs");
    QTest::addColumn<int>("inWords");

    QTest::newRow("48 kHz, 2000 words/s") << 48000.0 << 2000.0 << 100 << 200;
    QTest::newRow("a fraction rounds up") << 48000.0 << 2001.0 << 100 << 201;
    QTest::newRow("44.1 kHz") << 44100.0 << 2000.0 << 109 << 218;
}

void TestSampleBlocks::inputWordsPerBlock()
{
    QFETCH(double, outFreq);
    QFETCH(double, inWordRate);
    QFETCH(int, blockMs);
    QFETCH(int, inWords);

    Modules modules;
    Modules::enable(modules.master, {0});
    modules.master.outFreq = outFreq;
    modules.master.inWordRate = inWordRate;
    std::vector<Synth> master = makeSynths(7);
    std::vector<Synth> slave = makeSynths(6);
    std::vector<ChannelSignal> masterSignals{signalOn(0)};
    std::vector<ChannelSignal> slaveSignals;
    const StepBlocksResult result = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                    50.0, master, slave, 1000);
    QVERIFY(result.ok());
    QCOMPARE(result.blocks().blockMs, blockMs);
    // Integer division, as only whole blocks play: 1000 / 109 gives 9 blocks, which cover 981 ms.
    QCOMPARE(result.blocks().blockCount, 1000 / blockMs);
    QCOMPARE(result.blocks().inWords, inWords);

    // A module that never received a rate gives no block length to cut by.
    modules.master.outFreq = 0.0;
    const StepBlocksResult refused = generateSamples(modules.transmitter, masterSignals, slaveSignals,
                                                     50.0, master, slave, 1000);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().message, QStringLiteral("Bad frequency"));
}

// Supplies a main without creating an application object, which these tests do not need. The moc
// include after it is required because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_APPLESS_MAIN(TestSampleBlocks)
#include "tst_sampleblocks.moc"
