/*
 * Reduces a test to one summary and, where it is judged by steps, to counts of step verdicts. The
 * kind of test picks the branch: a pickup search and a time characteristic are judged by their own
 * verdict types and return with the counters still at zero, while everything else goes through the
 * step loop. The three branches rank their checks alike: a failure outranks an interrupted run,
 * which outranks a pass, so reordering the conditions changes what users see.
 */
#include "model/testverdict.h"

#include "model/stepverdict.h"

#include <QCoreApplication>

TestVerdict TestVerdict::of(const Test& test)
{
    TestVerdict verdict;
    if (const PickupSearch* search = test.search()) {
        const SearchVerdict judged = SearchVerdict::of(*search);
        if (judged.outcome == SearchVerdict::Outcome::Fail)
            verdict.summary = Summary::Failed;
        else if (test.interrupted && test.hasAnyResult())
            verdict.summary = Summary::Interrupted;
        else if (judged.outcome == SearchVerdict::Outcome::Pass)
            verdict.summary = Summary::Passed;
        else
            verdict.summary = test.hasResults() ? Summary::Results : Summary::NoResults;
        return verdict;
    }
    if (const TimeCharacteristic* timed = test.timeCharacteristic()) {
        const TimePointVerdict::Outcome judged = TimeCharacteristicVerdict::of(*timed);
        if (judged == TimePointVerdict::Outcome::Fail)
            verdict.summary = Summary::Failed;
        else if (test.interrupted && test.hasAnyResult())
            verdict.summary = Summary::Interrupted;
        else if (judged == TimePointVerdict::Outcome::Pass)
            verdict.summary = Summary::Passed;
        else
            verdict.summary = Summary::NoResults;
        return verdict;
    }
    bool everyAssessedPassed = true;
    bool anyAssessed = false;
    // Stays null for other test types, so the pointer also tells the loop below whether it judges
    // a recording or steps.
    const ComtradeSignal* recording = test.type() == TestType::Comtrade ? test.comtrade() : nullptr;
    // A recording counts as one step, once it expects something of the contact.
    const int steps = recording ? (recording->expectedChange != ExpectedChange::Unassessed ? 1 : 0) : test.stepCount();
    for (int i = 0; i < steps; ++i) {
        const StepVerdict step = StepVerdict::of(test, quint16(i));
        // A recording reaches the loop after its expectation was checked, so it counts as assessed
        // and the step lookup is skipped.
        const bool assessed = recording || test.step(quint16(i))->expectedChange != ExpectedChange::Unassessed;
        anyAssessed = anyAssessed || assessed;
        // An unassessed step does not block a pass, but an assessed one without a verdict does.
        // Pass, unassessed, Pass gives passed = 2, notAssessed = 1 and Passed; were the middle
        // step assessed and still unplayed, the summary would be Results.
        everyAssessedPassed = everyAssessedPassed && (!assessed || step.outcome == StepVerdict::Outcome::Pass);
        switch (step.outcome) {
        case StepVerdict::Outcome::Pass: ++verdict.passed; break;
        case StepVerdict::Outcome::Fail: ++verdict.failed; break;
        case StepVerdict::Outcome::None: ++verdict.notAssessed; break;
        }
    }
    if (verdict.failed > 0)
        verdict.summary = Summary::Failed;
    else if (test.interrupted && test.hasAnyResult())
        verdict.summary = Summary::Interrupted;
    else if (anyAssessed && everyAssessedPassed)
        verdict.summary = Summary::Passed;
    else
        verdict.summary = test.hasResults() ? Summary::Results : Summary::NoResults;
    return verdict;
}

QString TestVerdict::text() const
{
    switch (summary) {
    case Summary::NoResults: return QCoreApplication::translate("TestVerdict", "Нет");
    case Summary::Results: return QCoreApplication::translate("TestVerdict", "Есть");
    case Summary::Interrupted: return QCoreApplication::translate("TestVerdict", "Прерван");
    case Summary::Passed: return StepVerdict::outcomeText(StepVerdict::Outcome::Pass);
    case Summary::Failed: return StepVerdict::outcomeText(StepVerdict::Outcome::Fail);
    }
    return QString();
}
