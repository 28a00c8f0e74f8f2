#pragma once

#include "model/project.h"

#include <QString>

#include <optional>

// Decides whether a step's block contact did what its assessment expects.
//
// A step's first record is the contact's state at the step's start, not a change. An expected
// Trip or Reset passes when the first change of that kind lies within the tolerance band around
// the nominal time, edges included; NoChange passes when the step recorded no change at all.
// A step that is not assessed, has no records, or whose records end before the step did (its
// run was stopped or failed in it) gets no verdict.
struct StepVerdict {
    enum class Outcome { None, Pass, Fail };

    Outcome outcome = Outcome::None;
    // The change the verdict looked at: the first of the expected kind (Trip, Reset) or the
    // first of any kind (NoChange), in seconds from the step's start. None when there was none.
    std::optional<double> changeTime;
    // How far an expected Trip or Reset lay from the nominal time, in milliseconds (positive:
    // later). None without a verdict, without such a change, and for NoChange.
    std::optional<double> deviationMs;

    // `finished`: the step's records cover the whole step.
    static StepVerdict of(const ManualStep& step, bool finished);
    // A recording's contact, judged as a step's: `finished`, its records cover the whole recording.
    static StepVerdict of(const ComtradeSignal& signal, bool finished);
    // The step at the index; for a COMTRADE test, index 0 is its recording.
    static StepVerdict of(const Test& test, quint16 stepIndex);

    // The band in seconds from the step's start: the nominal time less and plus the wider of
    // the absolute and the percentage tolerance on each side.
    static double earliest(const ManualStep& step);
    static double latest(const ManualStep& step);

    bool hasVerdict() const { return outcome != Outcome::None; }

    // What the step table and the report show, readable without colour: "✓ +3.0 мс",
    // "✗ +200.0 мс", "✗ нет изменения" (the expected change did not come), "✓ нет изменения",
    // "✗ изменение в 0.500 с" (a change where none was expected); empty without a verdict.
    QString text() const;
    // "Пройден" or "Не пройден"; empty for None.
    static QString outcomeText(Outcome outcome);
    // A deviation with its sign and one decimal: "+3.0 мс", "-20.0 мс".
    static QString deviationText(double milliseconds);
};
