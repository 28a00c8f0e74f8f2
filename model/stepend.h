#pragma once

#include "model/project.h"

#include <QString>

// Decides how a step marked to end on the block contact ended in its last run: on the contact
// (its expected change came, and its delay passed, before the limit) or on its limit (it played
// its whole duration). Steps that are not marked, or whose run did not get through them, have
// no end to tell.
struct StepEnd {
    enum class Kind { None, Contact, Limit };

    Kind kind = Kind::None;
    // How long the step really played, in seconds; 0 without an end to tell.
    double playedSeconds = 0.0;

    // `finished`: the step's records cover the whole step (the run did not stop or fail in it).
    static StepEnd of(const ManualStep& step, bool finished);
    static StepEnd of(const Test& test, quint16 stepIndex);

    // The step's limit as it plays: its duration in whole samples at 48000 per second.
    static double limitSeconds(const ManualStep& step);

    bool known() const { return kind != Kind::None; }
    // "по БК" or "по времени"; empty for None.
    QString text() const;
    // The played duration with three decimals, as record times are shown; empty for None.
    QString secondsText() const;
};
