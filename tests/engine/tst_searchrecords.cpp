// What the records of a search's entries leave in its test: each entry's code says which level
// it played on which way, so the records come to the pickup and drop-off without the run.

#include "engine/steprecords.h"
#include "tests/common/pickupsearches.h"

#include <QtTest>

namespace {

using Role = SearchEntry::Role;

// 900, 910 … 940 A.
PickupSearch overcurrent()
{
    // With 900 to 940 A in steps of 10 the levels are numbered 0 to 4, so level 2 is 920 A and
    // level 5 does not exist.
    PickupSearch search = overcurrentSearch();
    search.end = 940;
    return search;
}

QVector<BlockState> steady(bool state)
{
    return {BlockState{0.0f, state, 0}};
}

// The first record holds the opposite state at time 0, so the second is a real change:
// changed(true) starts open and closes at 0.125 s.
QVector<BlockState> changed(bool to)
{
    return {BlockState{0.0f, !to, 0}, BlockState{0.125f, to, 6000}};
}

// The leading 0 is the index of the test, so a project must hold its search as the first test
// before these records are stored.
StepRecords entry(Role role, int level, QVector<BlockState> states, bool stopped = false)
{
    return StepRecords{0, SearchEntry::code(role, level), std::move(states), 0.3, stopped};
}

} // namespace

class TestSearchRecords : public QObject {
    Q_OBJECT

private slots:
    void pickupAndDropOff();
    void rampToItsEndWithoutATrip();
    void stoppedLevelSaysNothing();
    void codeOfNoLevelIsRefused();
};

void TestSearchRecords::pickupAndDropOff()
{
    Project project;
    Test test(QByteArray("s"));
    test.setSearch(overcurrent());
    project.tests = {test};
    // The ramp passes 900 and 910 A and trips at level 2, 920 A. The way back holds at level 1 and
    // resets at level 0, 900 A. The prefault entry has no part in the levels expected below.
    for (const StepRecords& records : {entry(Role::Prefault, 0, steady(false)), entry(Role::Ramp, 0, steady(false)),
                                       entry(Role::Ramp, 1, steady(false)), entry(Role::Ramp, 2, changed(true)),
                                       entry(Role::Back, 1, steady(true)), entry(Role::Back, 0, changed(false))})
        QVERIFY(storeStepRecords(project, records));
    const SearchResults& results = project.tests[0].search()->results;
    QCOMPARE(*results.pickup, 920.0);
    QCOMPARE(results.pickupRecords, changed(true));
    QCOMPARE(*results.dropOff, 900.0);
    QCOMPARE(results.dropOffRecords, changed(false));
    // This is the last level passed without a change, so it stays at 910 A and does not move to
    // 920 A, where the trip came. The way back follows the same rule: 910 A held, 900 A reset.
    QCOMPARE(*results.lastRampLevel, 910.0);
    QVERIFY(!results.rampEnded);
    QCOMPARE(*results.lastBackLevel, 910.0);
    QVERIFY(!results.backEnded);
}

void TestSearchRecords::rampToItsEndWithoutATrip()
{
    Project project;
    Test test(QByteArray("s"));
    test.setSearch(overcurrent());
    project.tests = {test};
    // All five levels are stored without a trip. Level 4 is the end value, 940 A, and storing it
    // is what sets rampEnded.
    for (int level = 0; level < 5; ++level)
        QVERIFY(storeStepRecords(project, entry(Role::Ramp, level, steady(false))));
    const SearchResults& results = project.tests[0].search()->results;
    QVERIFY(!results.pickup);
    QCOMPARE(*results.lastRampLevel, 940.0);
    QVERIFY(results.rampEnded);
    QCOMPARE(SearchVerdict::of(*project.tests[0].search()).reason,
             QStringLiteral("Нет срабатывания до конечного значения 940 А"));
}

// A level a stop cut short did not play its time: it is no level passed without a trip.
void TestSearchRecords::stoppedLevelSaysNothing()
{
    Project project;
    Test test(QByteArray("s"));
    test.setSearch(overcurrent());
    project.tests = {test};
    QVERIFY(storeStepRecords(project, entry(Role::Ramp, 3, steady(false))));
    // Storing succeeds, but the stopped flag keeps level 4 from counting. Without it the last
    // level would be 940 A and the ramp would have ended.
    QVERIFY(storeStepRecords(project, entry(Role::Ramp, 4, steady(false), true)));
    const SearchResults& results = project.tests[0].search()->results;
    QCOMPARE(*results.lastRampLevel, 930.0);
    QVERIFY(!results.rampEnded);
}

void TestSearchRecords::codeOfNoLevelIsRefused()
{
    Project project;
    Test test(QByteArray("s"));
    test.setSearch(overcurrent());
    project.tests = {test};
    // Level 5 lies one past the last, and -1 in the next call is no entry's code. Both carry a
    // change to true, so if either were accepted as a ramp entry it could leave a pickup; the
    // empty results show that a refusal stores nothing.
    QVERIFY(!storeStepRecords(project, entry(Role::Ramp, 5, changed(true))));
    QVERIFY(!storeStepRecords(project, StepRecords{0, -1, changed(true), 0.3, false}));
    QVERIFY(!project.tests[0].search()->results.any());
}

QTEST_APPLESS_MAIN(TestSearchRecords)
#include "tst_searchrecords.moc"
