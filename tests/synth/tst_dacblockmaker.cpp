#include "modules.h"

#include "synth/dacblockmaker.h"

#include <QtTest>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

constexpr double kCodeStep = 10.0 / VMK70_DAC_CODE_MAX;

// A signal whose every sample tells where it belongs: the channel in whole volts, the entry in
// tenths, the sample within the entry in steps of 10 µV (eight code steps on the direct output).
class Telltale : public SignalSource {
public:
    Telltale(std::vector<qint64> lengths, std::vector<int> master, std::vector<int> slave)
    {
        for (qint64 samples : lengths)
            mEntries.push_back(Entry{qint32(mEntries.size() * 2), samples});
        mMasterChannels = std::move(master);
        mSlaveChannels = std::move(slave);
    }

    static double volts(int channel, std::size_t entry, qint64 sample)
    {
        return channel + 0.1 * double(entry) + 1e-5 * double(sample % 5000);
    }

    void render(std::size_t entry, qint64 from, int count, double* master, double* slave) override
    {
        calls.emplace_back(entry, from, count);
        const std::size_t m = mMasterChannels.size();
        const std::size_t n = mSlaveChannels.size();
        for (int i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < m; ++c)
                master[std::size_t(i) * m + c] = volts(mMasterChannels[c], entry, from + i);
            for (std::size_t c = 0; c < n; ++c)
                slave[std::size_t(i) * n + c] = -volts(mSlaveChannels[c], entry, from + i);
        }
    }

    std::vector<std::tuple<std::size_t, qint64, int>> calls;
};

} // namespace

class TestDacBlockMaker : public QObject {
    Q_OBJECT

private slots:
    void blocksEndWithTheirEntries();
    void wordsInterleaveTheChannelsInOrder();
    void noSlaveChannelsNoSlaveWords();
    void buffersAreReused();
};

// Steps of 0.25 s, 0.05 s and 0.3 s at 48 kHz: 12000, 2400 and 14400 samples back to back,
// in blocks of at most 4800 that stop where a step stops.
void TestDacBlockMaker::blocksEndWithTheirEntries()
{
    Modules modules;
    Modules::enable(modules.master, {0});
    Telltale source({12000, 2400, 14400}, {0}, {});
    DacBlockMaker maker(source, modules.master, modules.slave);
    QCOMPARE(maker.totalSamples(), qint64(28800));
    QCOMPARE(maker.entryStart(0), qint64(0));
    QCOMPARE(maker.entryStart(1), qint64(12000));
    QCOMPARE(maker.entryStart(2), qint64(14400));
    QCOMPARE(maker.entryStart(3), qint64(28800));

    using Block = std::tuple<std::size_t, qint64, int>; // entry, first sample of the run, samples
    std::vector<Block> blocks;
    DacBlock block;
    while (maker.next(block)) {
        blocks.emplace_back(block.entry, block.first, block.samples);
        QCOMPARE(block.masterWords.size(), std::size_t(block.samples));
    }
    QCOMPARE(blocks, (std::vector<Block>{{0, 0, 4800}, {0, 4800, 4800}, {0, 9600, 2400}, {1, 12000, 2400},
                                         {2, 14400, 4800}, {2, 19200, 4800}, {2, 24000, 4800}}));
    // The source was asked for each stretch once, from the start of its entry on.
    QCOMPARE(source.calls, (std::vector<std::tuple<std::size_t, qint64, int>>{
                               {0, 0, 4800}, {0, 4800, 4800}, {0, 9600, 2400}, {1, 0, 2400},
                               {2, 0, 4800}, {2, 4800, 4800}, {2, 9600, 4800}}));
    QVERIFY(!maker.next(block));
}

void TestDacBlockMaker::wordsInterleaveTheChannelsInOrder()
{
    Modules modules;
    Modules::enable(modules.master, {0, 3, 5});
    Modules::enable(modules.slave, {2, 6});
    Telltale source({7000}, {0, 3, 5}, {2, 6});
    DacBlockMaker maker(source, modules.master, modules.slave);
    DacBlock block;
    qint64 sample = 0;
    while (maker.next(block)) {
        QCOMPARE(block.masterWords.size(), std::size_t(3 * block.samples));
        QCOMPARE(block.slaveWords.size(), std::size_t(2 * block.samples));
        for (int s = 0; s < block.samples; ++s, ++sample) {
            for (int k = 0; k < 3; ++k) {
                const int channel = std::vector<int>{0, 3, 5}[std::size_t(k)];
                const quint32 word = block.masterWords[std::size_t(3 * s + k)];
                QCOMPARE(vmk70::dacWordChannel(word), channel);
                QVERIFY(std::fabs(vmk70::decodeDacWord(word, 10.0) - Telltale::volts(channel, 0, sample)) <= kCodeStep);
            }
            for (int k = 0; k < 2; ++k) {
                const int channel = k == 0 ? 2 : 6;
                const quint32 word = block.slaveWords[std::size_t(2 * s + k)];
                QCOMPARE(vmk70::dacWordChannel(word), channel);
                QVERIFY(std::fabs(vmk70::decodeDacWord(word, 10.0) + Telltale::volts(channel, 0, sample)) <= kCodeStep);
            }
        }
    }
    QCOMPARE(sample, qint64(7000));
}

void TestDacBlockMaker::noSlaveChannelsNoSlaveWords()
{
    Modules modules;
    Modules::enable(modules.master, {1});
    Telltale source({100}, {1}, {});
    DacBlockMaker maker(source, modules.master, modules.slave);
    DacBlock block;
    QVERIFY(maker.next(block));
    QCOMPARE(block.samples, 100);
    QCOMPARE(block.masterWords.size(), std::size_t(100));
    QVERIFY(block.slaveWords.empty());
}

void TestDacBlockMaker::buffersAreReused()
{
    // A run of any length holds one block: the words of every block after the first land
    // where the first block's did.
    Modules modules;
    Modules::enable(modules.master, {0, 1});
    Telltale source({48000 * 5}, {0, 1}, {});
    DacBlockMaker maker(source, modules.master, modules.slave);
    DacBlock block;
    QVERIFY(maker.next(block));
    const quint32* words = block.masterWords.data();
    int blocks = 1;
    while (maker.next(block)) {
        QVERIFY(block.masterWords.data() == words);
        ++blocks;
    }
    QCOMPARE(blocks, 50);
}

QTEST_APPLESS_MAIN(TestDacBlockMaker)
#include "tst_dacblockmaker.moc"
