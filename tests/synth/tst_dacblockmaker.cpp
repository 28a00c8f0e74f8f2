#include "modules.h"

#include "synth/dacblockmaker.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

constexpr double kCodeStep = 10.0 / VMK70_DAC_CODE_MAX;

// A signal whose every sample tells where it belongs: the channel in whole volts, the entry in
// tenths, the sample within the entry in steps of 10 µV (eight code steps on the direct output).
class Telltale : public SignalSource {
public:
    Telltale(std::vector<qint64> lengths, std::vector<int> master, std::vector<int> slave,
             std::size_t endsOnContact = std::size_t(-1))
    {
        for (qint64 samples : lengths) {
            mEntries.push_back(Entry{qint32(mEntries.size() * 2), samples});
            mEntries.back().endsOnContact = mEntries.size() - 1 == endsOnContact;
        }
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
    void entryEndsOnTheContact_data();
    void entryEndsOnTheContact();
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

// 0.1 s, then a step that ends on the contact with a limit of 1 s, then 0.05 s. The step on the
// contact is made in blocks of 5 ms; an end asked for while it is made keeps every sample
// made, the step after it follows from that sample on, and the limit is never passed.
void TestDacBlockMaker::entryEndsOnTheContact_data()
{
    QTest::addColumn<int>("blocksMade"); // blocks of the contact step made before the end is asked
    QTest::addColumn<qint64>("askedAt");
    QTest::addColumn<qint64>("length");

    // 1920 samples made: eight blocks.
    const int madeBlocks = 1920 / kContactBlockSamples;
    QTest::newRow("asked for what was made") << madeBlocks << qint64(500) << qint64(1920);
    QTest::newRow("asked for the sample made last") << madeBlocks << qint64(1920) << qint64(1920);
    QTest::newRow("asked ahead") << madeBlocks << qint64(5000) << qint64(5000);
    QTest::newRow("asked before it was begun") << 0 << qint64(0) << qint64(48000);
    QTest::newRow("asked beyond the limit") << madeBlocks << qint64(60000) << qint64(48000);
    // The whole step and the first block of the next one.
    QTest::newRow("asked once it was made") << 48000 / kContactBlockSamples + 1 << qint64(500) << qint64(48000);
}

void TestDacBlockMaker::entryEndsOnTheContact()
{
    QFETCH(int, blocksMade);
    QFETCH(qint64, askedAt);
    QFETCH(qint64, length);
    Modules modules;
    Modules::enable(modules.master, {0});
    Telltale source({4800, 48000, 2400}, {0}, {}, 1);
    DacBlockMaker maker(source, modules.master, modules.slave);
    DacBlock block;
    QVERIFY(maker.next(block)); // the step before, whole
    QCOMPARE(block.samples, 4800);
    QVERIFY(maker.nextEndsOnContact());
    for (int i = 0; i < blocksMade; ++i)
        QVERIFY(maker.next(block));

    QCOMPARE(maker.endEntryAt(1, askedAt), length);
    QCOMPARE(maker.entryStart(2), 4800 + length);
    QCOMPARE(maker.totalSamples(), 4800 + length + 2400);
    // The entry after it has not begun: it keeps its length.
    QCOMPARE(maker.endEntryAt(2, 0), qint64(2400));

    qint64 next = maker.nextFirst();
    qint64 contactSamples = std::min<qint64>(48000, qint64(kContactBlockSamples) * blocksMade);
    while (maker.next(block)) {
        QCOMPARE(block.first, next);
        next += block.samples;
        if (block.entry == 1) {
            QVERIFY(block.samples <= kContactBlockSamples);
            contactSamples += block.samples;
        }
    }
    QCOMPARE(contactSamples, length);
    QCOMPARE(next, 4800 + length + 2400);
    // The step after it was drawn whole, from its own start.
    QCOMPARE(source.calls.back(), (std::tuple<std::size_t, qint64, int>{2, 0, 2400}));
}

QTEST_APPLESS_MAIN(TestDacBlockMaker)
#include "tst_dacblockmaker.moc"
