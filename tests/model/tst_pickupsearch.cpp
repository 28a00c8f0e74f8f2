// A pickup search as the model holds it: its levels, what it refuses, its defaults from a stage
// of the relay under test, its verdict and the rule of which of its results hold.

#include "model/pickupsearch.h"
#include "model/project.h"
#include "model/resultbasis.h"
#include "model/testobject.h"
#include "model/testverdict.h"
#include "tests/common/pickupsearches.h"

#include <QtTest>

namespace {

// Gives two records, since a contact change needs a state to change from: tripAt(0.13, true) is
// "false" at 0 s, then "true" at 0.13 s. The last field is the same moment times 48000 as a whole
// number, here 6240.
QVector<BlockState> tripAt(double seconds, bool state)
{
    return {BlockState{0.0f, !state, 0}, BlockState{float(seconds), state, qint64(seconds * 48000)}};
}

} // namespace

// A PickupSearch travels through the data tables as a QVariant, so the type has to be known to
// Qt's meta-type system before addColumn and QFETCH name it.
Q_DECLARE_METATYPE(PickupSearch)

class TestPickupSearch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs these slots by name: a slot ending in _data fills the table, and the slot
    // without the ending then runs once per row. Renaming one without the other breaks the pair.
    void levelsRunFromStartToEnd_data();
    void levelsRunFromStartToEnd();
    void refusals_data();
    void refusals();
    void defaultsFromAStage_data();
    void defaultsFromAStage();
    void verdicts_data();
    void verdicts();
    void resultsHoldOnWhatPlayed_data();
    void resultsHoldOnWhatPlayed();
    void aSearchTakesOnlyAnEmptyTest();
};

void TestPickupSearch::levelsRunFromStartToEnd_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("step");
    QTest::addColumn<QVector<double>>("levels");
    QTest::newRow("up, whole steps") << 900.0 << 940.0 << 10.0 << QVector<double>{900, 910, 920, 930, 940};
    // 900, 910, 920, 930, and the next would be 940, past the end: the last step is cut short so
    // that the end itself is still played.
    QTest::newRow("up, the last level at the end") << 900.0 << 935.0 << 10.0 << QVector<double>{900, 910, 920, 930, 935};
    // The step stays positive on the way down; the direction comes from start and end. After 4320
    // comes 4280, already past 4300, so 4300 closes the list.
    QTest::newRow("down") << 4400.0 << 4300.0 << 40.0 << QVector<double>{4400, 4360, 4320, 4300};
    // 10 + 5 = 15 lies beyond 12, which leaves just the two ends. A range always has both of them,
    // however coarse the step.
    QTest::newRow("a step beyond the range") << 10.0 << 12.0 << 5.0 << QVector<double>{10, 12};
}

void TestPickupSearch::levelsRunFromStartToEnd()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, step);
    QFETCH(QVector<double>, levels);
    // The shared search supplies everything else; start, end and step are replaced together
    // because the levels follow from these three.
    PickupSearch search = overcurrentSearch();
    search.start = start;
    search.end = end;
    search.stepSize = step;
    // The count is checked first: a failed QCOMPARE leaves the function, so level() is not asked
    // for an index the search does not have.
    QCOMPARE(search.levelCount(), levels.size());
    for (int i = 0; i < levels.size(); ++i)
        QCOMPARE(search.level(i), levels[i]);
    QCOMPARE(search.rising(), end > start);
}

void TestPickupSearch::refusals_data()
{
    QTest::addColumn<PickupSearch>("search");
    QTest::addColumn<QString>("problem");
    // Each refused row starts from a fresh search and spoils one thing, so the text it expects
    // points at a single rule. A new rule needs its own row here.
    PickupSearch none = overcurrentSearch();
    none.ramped.clear();
    QTest::newRow("no signals") << none << "Не выбраны сигналы, величина которых ищется";
    PickupSearch mixed = overcurrentSearch();
    mixed.ramped.push_back(OutputSignal::VoltageA);
    QTest::newRow("currents and voltages") << mixed << "Вместе ищется величина либо токов, либо напряжений";
    PickupSearch negative = overcurrentSearch();
    // The message covers four values at once; one negative value among them is enough to get it.
    negative.start = -10;
    QTest::newRow("negative start") << negative
                                    << "Начальное, конечное значения, шаг и предаварийное значение не могут быть отрицательными";
    PickupSearch same = overcurrentSearch();
    same.end = same.start;
    QTest::newRow("start is end") << same << "Начальное и конечное значения совпадают";
    PickupSearch noStep = overcurrentSearch();
    noStep.stepSize = 0;
    QTest::newRow("no step") << noStep << "Шаг должен быть больше 0";
    PickupSearch fraction = overcurrentSearch();
    // Phase currents are held as whole amperes, so a step of 2.5 A could not be played as entered.
    // Compare the row with the zero-sequence current below, where 0.5 is accepted.
    fraction.stepSize = 2.5;
    QTest::newRow("a fraction of an ampere")
        << fraction << "Значения фазных токов, А задаются целыми: начальное, конечное значения, шаг и предаварийное значение";
    PickupSearch baseFraction = overcurrentSearch();
    // The base values are indexed by signalIndex(), not by the enum itself. UB is not among the
    // ramped outputs here, yet its value has to be whole as well, and the message names the
    // signal.
    baseFraction.baseRms[std::size_t(signalIndex(OutputSignal::VoltageB))] = 0.5;
    QTest::newRow("a base value with a fraction") << baseFraction << "Значение UB задаётся целым числом от 0";
    PickupSearch many = overcurrentSearch();
    // From 0 to 100000 in steps of 1 makes 100001 levels, well over the limit of 10000.
    many.start = 0;
    many.end = 100000;
    many.stepSize = 1;
    QTest::newRow("too many levels") << many << "Больше 10000 ступеней: увеличьте шаг";
    PickupSearch short_ = overcurrentSearch();
    short_.holdSeconds = 0.01;
    QTest::newRow("too short a level") << short_ << "Время ступени должно быть от 0.02 до 3600 с";
    PickupSearch pulses = overcurrentSearch();
    // Only the pulse flag changes; the pre-fault time stays as the shared search has it, which is
    // too short for pulses.
    pulses.pulse = true;
    QTest::newRow("pulses without a pre-fault state")
        << pulses << "Импульсный режим требует предаварийного режима не короче 0.02 с";
    // The zero-sequence current is held with its fraction.
    PickupSearch earth = overcurrentSearch();
    earth.ramped = {OutputSignal::CurrentNull};
    earth.stepSize = 0.5;
    QTest::newRow("earth current in halves") << earth << "";
    // The control row: the shared search must be accepted as it is, or the rows above would prove
    // nothing about the value they spoil.
    QTest::newRow("fine") << overcurrentSearch() << "";
}

void TestPickupSearch::refusals()
{
    QFETCH(PickupSearch, search);
    QFETCH(QString, problem);
    // problem() gives the text for the user, and an empty string means the search can be played.
    QCOMPARE(search.problem(), problem);
}

void TestPickupSearch::defaultsFromAStage_data()
{
    QTest::addColumn<int>("kind");
    // Counted from the drop-off and the pickup: overcurrent starts at 950 - 5 * 10 = 900 and ends
    // at 1000 + 10 * 10 = 1100; undervoltage starts at 4200 + 5 * 40 = 4400 and ends at 4000 - 10
    // * 40 = 3600.
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("hold");
    QTest::addColumn<double>("pickup");
    QTest::addColumn<QString>("unit");
    // 1000 A, ± 5 %, reset ratio 0.95, 0.1 s, resetting in 0.02 s: steps of 1 % (10 A), from five
    // steps below the drop-off (950 A) to ten above the pickup, held 0.1 + 0.02 + 0.2 s rounded
    // up to the tenth.
    QTest::newRow("overcurrent") << int(StageKind::Overcurrent) << 900.0 << 1100.0 << 10.0 << 0.4 << 1000.0 << "A";
    // 4 kV = 4000 V, reset ratio 1.05 (drop-off 4200 V), 0.5 s: steps of 40 V, downwards.
    QTest::newRow("undervoltage") << int(StageKind::Undervoltage) << 4400.0 << 3600.0 << 40.0 << 0.8 << 4000.0 << "V";
}

void TestPickupSearch::defaultsFromAStage()
{
    QFETCH(int, kind);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, step);
    QFETCH(double, hold);
    QFETCH(double, pickup);
    QFETCH(QString, unit);
    // The numbers in the table rest on the default stages, so changing a default setting,
    // tolerance or time there calls for new rows here.
    const ProtectionStage stage = ProtectionStage::defaults(StageKind(kind));
    const PickupSearch search = PickupSearch::forStage(stage);
    QCOMPARE(search.ramped, stage.inputs);
    QCOMPARE(search.start, start);
    QCOMPARE(search.end, end);
    QCOMPARE(search.stepSize, step);
    QCOMPARE(search.holdSeconds, hold);
    QCOMPARE(search.expectedPickup, pickup);
    // Tolerance, reset ratio and name are compared with the stage itself: they are carried over
    // unchanged, while the values above are calculated.
    QCOMPARE(search.pickupTolerancePercent, stage.tolerance.pickupPercent);
    QCOMPARE(search.expectedResetRatio, stage.resetRatio);
    QCOMPARE(search.stageName, stage.name);
    QCOMPARE(search.unit(), unit);
    // What is proposed from a stage has to pass the same check as what a user enters, including
    // whole steps and the shortest level.
    QCOMPARE(search.problem(), QString());
}

void TestPickupSearch::verdicts_data()
{
    QTest::addColumn<PickupSearch>("search");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    // Sets just the two found values. The flags that say a ramp reached its end stay unset, and
    // the rows that need them add them.
    const auto found = [](std::optional<double> pickup, std::optional<double> dropOff) {
        PickupSearch search = overcurrentSearch();
        search.results.pickup = pickup;
        search.results.dropOff = dropOff;
        return search;
    };
    // 1010 lies in 950 … 1050, and 950 / 1010 = 0.941 lies in 0.9025 … 0.9975, so both checks
    // pass.
    QTest::newRow("within both bands") << found(1010, 950) << int(SearchVerdict::Outcome::Pass) << "";
    // ± 5 % of 1000 A is 950 … 1050 A, edges included.
    QTest::newRow("pickup at the band's edge") << found(1050, 1000) << int(SearchVerdict::Outcome::Pass) << "";
    // 1000 / 1060 = 0.943 is still a good reset ratio, so the reason speaks of the pickup alone.
    QTest::newRow("pickup beyond the band") << found(1060, 1000) << int(SearchVerdict::Outcome::Fail)
                                            << "Срабатывание при 1060 А вне 1000 ± 50 А";
    // 0.95 ± 5 % is 0.9025 … 0.9975; 900 / 1000 = 0.9.
    QTest::newRow("reset ratio beyond the band") << found(1000, 900) << int(SearchVerdict::Outcome::Fail)
                                                 << "Коэффициент возврата 0.9 вне 0.95 ± 0.0475";
    // No pickup by itself is no failure; it becomes one when the ramp is marked as ended. The last
    // level played gives the reason its number.
    PickupSearch never = overcurrentSearch();
    never.results.lastRampLevel = 1100;
    never.results.rampEnded = true;
    QTest::newRow("no trip up to the end") << never << int(SearchVerdict::Outcome::Fail)
                                           << "Нет срабатывания до конечного значения 1100 А";
    PickupSearch noReset = found(1000, std::nullopt);
    noReset.results.lastBackLevel = 900;
    noReset.results.backEnded = true;
    QTest::newRow("no reset down to the start") << noReset << int(SearchVerdict::Outcome::Fail)
                                                << "Нет возврата до значения 900 А";
    // 900 A is also outside 950 … 1050 A, but a trip on the very first level says nothing about
    // where the pickup lies, so this reason goes before the one about the band.
    QTest::newRow("tripped at the start") << found(900, std::nullopt) << int(SearchVerdict::Outcome::Fail)
                                          << "Срабатывание уже на начальном значении 900 А: начните поиск дальше от уставки";
    // The same pickup as in the row without a reset, but the way back did not end: the reset may
    // still have come, so there is no verdict.
    QTest::newRow("stopped on the way back") << found(1000, std::nullopt) << int(SearchVerdict::Outcome::None) << "";
    PickupSearch unjudged = found(1000, 950);
    // An expected value of 0 means it is not judged. With both at 0 there is no verdict, although
    // the search found both values.
    unjudged.expectedPickup = 0;
    unjudged.expectedResetRatio = 0;
    QTest::newRow("nothing expected") << unjudged << int(SearchVerdict::Outcome::None) << "";
    QTest::newRow("no results") << overcurrentSearch() << int(SearchVerdict::Outcome::None) << "";
}

void TestPickupSearch::verdicts()
{
    QFETCH(PickupSearch, search);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    const SearchVerdict verdict = SearchVerdict::of(search);
    QCOMPARE(int(verdict.outcome), outcome);
    QCOMPARE(verdict.reason, reason);
    // The ratio exists only when both values were found, so the optional is read under this
    // condition: 900 / 1000 gives 0.9.
    if (search.results.pickup && search.results.dropOff)
        QCOMPARE(*verdict.resetRatio, *search.results.dropOff / *search.results.pickup);

    // The tests list says it as for a manual test.
    Test test(QByteArray("search"));
    QVERIFY(test.setSearch(search));
    const QString text = TestVerdict::of(test).text();
    // Where the search gives no verdict, the list just says whether there are results. Rows of
    // both kinds end in the last branch, so either word is accepted there.
    if (outcome == int(SearchVerdict::Outcome::Pass))
        QCOMPARE(text, QStringLiteral("Пройден"));
    else if (outcome == int(SearchVerdict::Outcome::Fail))
        QCOMPARE(text, QStringLiteral("Не пройден"));
    else
        QVERIFY(text == QStringLiteral("Есть") || text == QStringLiteral("Нет"));
}

void TestPickupSearch::resultsHoldOnWhatPlayed_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("hold");
    // The rows carry these names as plain numbers, and the test below declares the same list
    // again: both must keep the same order, or a row would make another row's change.
    enum { Start, Hold, Pulse, Base, Expected, Stage, RampedCoefficient, OtherCoefficient, Debounce };
    QTest::newRow("start") << int(Start) << false;
    QTest::newRow("hold time") << int(Hold) << false;
    QTest::newRow("pulse mode") << int(Pulse) << false;
    QTest::newRow("a base value") << int(Base) << false;
    QTest::newRow("the expected pickup") << int(Expected) << true;
    QTest::newRow("the stage's name") << int(Stage) << true;
    QTest::newRow("a ramped output's coefficient") << int(RampedCoefficient) << false;
    QTest::newRow("an unused output's coefficient") << int(OtherCoefficient) << true;
    QTest::newRow("the debounce") << int(Debounce) << false;
}

void TestPickupSearch::resultsHoldOnWhatPlayed()
{
    QFETCH(int, change);
    QFETCH(bool, hold);
    enum { Start, Hold, Pulse, Base, Expected, Stage, RampedCoefficient, OtherCoefficient, Debounce };
    ProjectSettings settings;
    ResultContext context;
    PickupSearch search = overcurrentSearch();
    search.results.pickup = 1000;
    search.results.pickupRecords = tripAt(0.13, true);
    Test test(QByteArray("search"));
    QVERIFY(test.setSearch(search));
    // The results are stamped with the settings and context they were recorded under; the later
    // check compares against this stamp, so it has to come before any change.
    test.stampResults(0, settings, context);
    // Nothing has changed yet, so nothing is dropped and the call returns false. True means that
    // results were discarded.
    QVERIFY(!test.keepResultsThatHold(settings, context));

    // The edit goes straight into the test's own search and leaves its results in place, so it is
    // keepResultsThatHold() below that has to notice the change.
    PickupSearch& edited = *test.search();
    switch (change) {
    case Start: edited.start = 910; break;
    case Hold: edited.holdSeconds = 0.4; break;
    case Pulse:
        // Pulses need a pre-fault state of at least 0.02 s, so the row sets both to stay a
        // playable search.
        edited.pulse = true;
        edited.prefaultSeconds = 0.2;
        break;
    case Base: edited.baseRms[std::size_t(signalIndex(OutputSignal::VoltageA))] = 5000; break;
    case Expected: edited.expectedPickup = 1010; break;
    case Stage: edited.stageName = QStringLiteral("МТЗ-2"); break;
    // The coefficient belongs to the project, not to the search: changing it for a ramped output
    // alters what was played, while the one of an output at rest does not.
    case RampedCoefficient: settings.setCoefficient(OutputSignal::CurrentB, 0.5f); break;
    case OtherCoefficient: settings.setCoefficient(OutputSignal::VoltageT, 0.5f); break;
    case Debounce: context.debounceSeconds = 0.01; break;
    }
    QCOMPARE(test.keepResultsThatHold(settings, context), !hold);
    QCOMPARE(bool(test.search()->results.pickup), hold);
    QCOMPARE(test.hasAnyResult(), hold);
}

void TestPickupSearch::aSearchTakesOnlyAnEmptyTest()
{
    Test manual(QByteArray("manual"));
    manual.addStep();
    // A test holds one kind of content. With a step in it, the search is refused and the test
    // stays manual.
    QVERIFY(!manual.setSearch(overcurrentSearch()));
    QCOMPARE(manual.type(), TestType::Manual);
    Test search(QByteArray("search"));
    QVERIFY(search.setSearch(overcurrentSearch()));
    QCOMPARE(search.type(), TestType::Search);
    QVERIFY(!search.addStep());
    QVERIFY(!search.makeComtrade());
    QCOMPARE(search.stepCount(), 0);
    QVERIFY(search.hasSignal());
    search.search()->results.pickup = 1000;
    QVERIFY(search.hasAnyResult());
    search.resetResults();
    QVERIFY(!search.hasAnyResult());
    // The mark has to go together with the search; otherwise the emptied test would still count as
    // cut short.
    search.markInterrupted(0);
    search.clearSearch();
    QCOMPARE(search.type(), TestType::None);
    QVERIFY(!search.interrupted);
    QVERIFY(!search.hasSignal());
    // Once cleared, the test is open to any kind again, so the step refused above is now taken.
    QVERIFY(search.addStep());
}

QTEST_APPLESS_MAIN(TestPickupSearch)
#include "tst_pickupsearch.moc"
