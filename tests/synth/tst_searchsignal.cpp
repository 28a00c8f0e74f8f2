// The decisions of a pickup search's signal with the contact scripted: what it lists before the
// contact says anything, and what it puts after the level that tripped or reset.

#include "modules.h"

#include "synth/dacblockmaker.h"
#include "synth/searchsignal.h"
#include "tests/common/pickupsearches.h"

#include <QtTest>

#include <vector>

namespace {

using Role = SearchEntry::Role;

// Five levels, 900, 930, 960, 990 and the end value 1000, held 0.2 s.
PickupSearch overcurrent()
{
    PickupSearch search = overcurrentSearch();
    search.end = 1000;
    search.stepSize = 30;
    search.holdSeconds = 0.2;
    return search;
}

struct Listed {
    Role role;
    int level;
};

std::vector<Listed> listed(const SearchSignal& source)
{
    std::vector<Listed> out;
    for (const SignalSource::Entry& entry : source.entries())
        out.push_back({SearchEntry::role(entry.stepIndex), SearchEntry::level(entry.stepIndex)});
    return out;
}

// A search's source, prepared, with the maker a run draws its blocks with.
struct Making {
    explicit Making(const PickupSearch& search)
        : source(search, ProjectSettings(), modules.layout(true)), prepared(!source.prepare()),
          maker(source, modules.master, modules.slave)
    {
    }
    // Makes that many blocks; false when one was not made.
    bool make(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            if (!maker.next(block))
                return false;
        }
        return true;
    }

    Modules modules;
    SearchSignal source;
    bool prepared;
    DacBlockMaker maker;
    DacBlock block;
};

// 0.2 s and 0.1 s at 48000 samples per second.
constexpr qint64 kHold = 9600;
constexpr qint64 kPrefault = 4800;

} // namespace

Q_DECLARE_METATYPE(std::vector<Listed>)

class TestSearchSignal : public QObject {
    Q_OBJECT

private slots:
    void listsTheRampBeforeTheContactSays_data();
    void listsTheRampBeforeTheContactSays();
    void levelsPlayTheirValues();
    void tripTurnsBackAndResetEnds();
    void tripSeenAfterTheNextEntryBeganTurnsWhereItWasMade();
    void withoutTheWayBackATripEnds();
    void refusesASearchThatCannotPlay();
};

void TestSearchSignal::listsTheRampBeforeTheContactSays_data()
{
    QTest::addColumn<bool>("pulse");
    QTest::addColumn<double>("prefault");
    QTest::addColumn<std::vector<Listed>>("expected");
    // 900, 930, 960, 990 and the end value 1000.
    QTest::newRow("ramp") << false << 0.0
                          << std::vector<Listed>{{Role::Ramp, 0}, {Role::Ramp, 1}, {Role::Ramp, 2}, {Role::Ramp, 3}, {Role::Ramp, 4}};
    QTest::newRow("pre-fault before the ramp")
        << false << 0.1
        << std::vector<Listed>{{Role::Prefault, 0}, {Role::Ramp, 0}, {Role::Ramp, 1}, {Role::Ramp, 2}, {Role::Ramp, 3}, {Role::Ramp, 4}};
    QTest::newRow("pulses") << true << 0.1
                            << std::vector<Listed>{{Role::Prefault, 0}, {Role::Ramp, 0}, {Role::Prefault, 1}, {Role::Ramp, 1},
                                                   {Role::Prefault, 2}, {Role::Ramp, 2}, {Role::Prefault, 3}, {Role::Ramp, 3},
                                                   {Role::Prefault, 4}, {Role::Ramp, 4}};
}

void TestSearchSignal::listsTheRampBeforeTheContactSays()
{
    QFETCH(bool, pulse);
    QFETCH(double, prefault);
    QFETCH(std::vector<Listed>, expected);
    PickupSearch search = overcurrent();
    search.pulse = pulse;
    search.prefaultSeconds = prefault;
    Modules modules;
    SearchSignal source(search, ProjectSettings(), modules.layout(true));
    QVERIFY(!source.prepare());
    const std::vector<Listed> found = listed(source);
    QCOMPARE(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        QCOMPARE(int(found[i].role), int(expected[i].role));
        QCOMPARE(found[i].level, expected[i].level);
        const SignalSource::Entry& entry = source.entries()[i];
        // Every entry is made in short blocks, as the source may turn after any of them.
        QVERIFY(entry.turnsAfter);
        QCOMPARE(entry.endsOnContact, found[i].role == Role::Ramp);
        QCOMPARE(entry.samples, found[i].role == Role::Ramp ? kHold : kPrefault);
        if (entry.endsOnContact)
            QCOMPARE(entry.contactState, true);
    }
}

// Each level plays the ramped signals at its value and the others at the base's.
void TestSearchSignal::levelsPlayTheirValues()
{
    PickupSearch search = overcurrent();
    search.baseRms[std::size_t(signalIndex(OutputSignal::VoltageA))] = 5000;
    search.basePhase[std::size_t(signalIndex(OutputSignal::CurrentB))] = -120;
    search.prefaultValue = 100;
    Modules modules;
    SearchSignal source(search, ProjectSettings(), modules.layout(true));
    QVERIFY(!source.prepare());
    const double levels[] = {900, 930, 960, 990, 1000};
    for (int level = 0; level < 5; ++level) {
        const ManualStep step = source.stepOf(SearchEntry::code(Role::Ramp, level));
        QCOMPARE(step.currentARms, qint32(levels[level]));
        QCOMPARE(step.currentCRms, qint32(levels[level]));
        QCOMPARE(step.voltageARms, 5000);
        QCOMPARE(step.currentBPhase, qint16(-120));
        QCOMPARE(step.expectedChange, ExpectedChange::Trip);
        QCOMPARE(source.stepOf(SearchEntry::code(Role::Back, level)).expectedChange, ExpectedChange::Reset);
    }
    QCOMPARE(source.stepOf(SearchEntry::code(Role::Prefault, 2)).currentARms, 100);
}

// A trip at 960 A turns back to 930 and 900, each ending on a reset; a reset at 930 ends the
// run when that level has been made.
void TestSearchSignal::tripTurnsBackAndResetEnds()
{
    Making run(overcurrent());
    QVERIFY(run.prepared);
    SearchSignal& source = run.source;
    DacBlockMaker& maker = run.maker;
    DacBlock& block = run.block;
    // The first two levels whole, then 2880 samples of the third, all of them contact blocks.
    for (int i = 0; i < 2 * int(kHold / kContactBlockSamples) + int(2880 / kContactBlockSamples); ++i) {
        QVERIFY(run.make(1));
        QCOMPARE(block.samples, kContactBlockSamples);
    }
    QCOMPARE(block.entry, std::size_t(2));
    QCOMPARE(maker.endEntryAt(2, 2000), qint64(2880)); // made up to there already
    QVERIFY(maker.contactChanged(2));
    const std::vector<Listed> after = listed(source);
    QCOMPARE(after.size(), std::size_t(5));
    QCOMPARE(int(after[3].role), int(Role::Back));
    QCOMPARE(after[3].level, 1);
    QCOMPARE(after[4].level, 0);
    QCOMPARE(source.entries()[3].contactState, false);
    QCOMPARE(maker.entryStart(3), 2 * kHold + 2880);
    QCOMPARE(maker.totalSamples(), 2 * kHold + 2880 + 2 * kHold);

    // One block of the way back, then its reset.
    QVERIFY(maker.next(block));
    QCOMPARE(block.entry, std::size_t(3));
    QCOMPARE(block.first, 2 * kHold + 2880);
    QCOMPARE(maker.endEntryAt(3, kContactBlockSamples / 2), qint64(kContactBlockSamples));
    QVERIFY(maker.contactChanged(3));
    QCOMPARE(source.entries().size(), std::size_t(4));
    QCOMPARE(maker.totalSamples(), 2 * kHold + 2880 + kContactBlockSamples);
    QVERIFY(!maker.next(block));
}

// The trip was confirmed only after the level had been made whole and the next begun: that one
// plays as far as it was made, and the way back follows it.
void TestSearchSignal::tripSeenAfterTheNextEntryBeganTurnsWhereItWasMade()
{
    Making run(overcurrent());
    QVERIFY(run.prepared);
    QVERIFY(run.make(int(kHold / kContactBlockSamples) + 2));
    QCOMPARE(run.block.entry, std::size_t(1));
    QCOMPARE(run.maker.endEntryAt(0, kHold - 10), kHold);
    QVERIFY(run.maker.contactChanged(0));
    // The trip came at the first level: there is no level below it to go back to.
    QCOMPARE(run.source.entries().size(), std::size_t(2));
    QCOMPARE(run.maker.totalSamples(), kHold + 2 * kContactBlockSamples);
    QVERIFY(!run.make(1));
}

void TestSearchSignal::withoutTheWayBackATripEnds()
{
    PickupSearch search = overcurrent();
    search.findDropOff = false;
    Making run(search);
    QVERIFY(run.prepared);
    QVERIFY(run.make(int(kHold / kContactBlockSamples) * 3 + 1));
    QCOMPARE(run.block.entry, std::size_t(3));
    run.maker.endEntryAt(3, 0);
    QVERIFY(run.maker.contactChanged(3));
    QCOMPARE(run.source.entries().size(), std::size_t(4));
    QCOMPARE(run.maker.totalSamples(), 3 * kHold + kContactBlockSamples);
    QVERIFY(!run.make(1));
}

// The run's checks come before anything plays: what the search itself refuses, and a level the
// outputs cannot play.
void TestSearchSignal::refusesASearchThatCannotPlay()
{
    Modules modules;
    PickupSearch noSignals = overcurrent();
    noSignals.ramped.clear();
    SearchSignal refused(noSignals, ProjectSettings(), modules.layout(true));
    const std::optional<SynthError> error = refused.prepare();
    QVERIFY(error);
    QCOMPARE(error->message, noSignals.problem());
    QVERIFY(refused.entries().empty());

    // 30 kA through 0.45 V/kA is 13.5 V RMS: beyond the 10-V direct output.
    PickupSearch tooHigh = overcurrent();
    tooHigh.end = 30000;
    tooHigh.stepSize = 1000;
    SearchSignal beyond(tooHigh, ProjectSettings(), modules.layout(true));
    const std::optional<SynthError> range = beyond.prepare();
    QVERIFY(range);
    QCOMPARE(range->message, QStringLiteral("Значения выходят за границы диапазона (IA,IB,IC)"));
}

QTEST_APPLESS_MAIN(TestSearchSignal)
#include "tst_searchsignal.moc"
