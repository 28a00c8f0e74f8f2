#pragma once

#include "model/blockstate.h"
#include "model/outputsignal.h"

#include <QString>
#include <QVector>

#include <optional>
#include <vector>

struct ManualStep;
struct ProtectionStage;

// What a pickup search found while it played, as the run's records say it. Values are in the
// primary unit of the ramped signals (amperes or volts).
struct SearchResults {
    // The level at which the contact tripped, with the records of that level; none when it did not.
    std::optional<double> pickup;
    QVector<BlockState> pickupRecords;
    // The level on the way back at which it reset, with its records.
    std::optional<double> dropOff;
    QVector<BlockState> dropOffRecords;
    // The last level of the ramp (the way up, or down for an under-element) that played whole
    // without a trip, and whether it was the ramp's end value; likewise the way back.
    std::optional<double> lastRampLevel;
    bool rampEnded = false;
    std::optional<double> lastBackLevel;
    bool backEnded = false;

    bool any() const { return pickup || dropOff || lastRampLevel || lastBackLevel; }
    bool operator==(const SearchResults& other) const;
    bool operator!=(const SearchResults& other) const { return !(*this == other); }
};

// A test that finds where the relay picks up and drops off: the magnitude of a set of signals
// together is stepped from `start` toward `end` by `stepSize`, each level held `holdSeconds`,
// until the contact trips; then back, level by level, until it resets. The ramp runs upward
// when end > start (an over-element) and downward otherwise (an under-element). The other
// signals play the values of `base`; in pulse mode every level is played from the pre-fault
// state (the base with the ramped signals at `prefaultValue`, held `prefaultSeconds`), which
// also plays once before the ramp when its time is not 0. The way back always steps on from the
// level that tripped, since the relay must stay picked up for it.
struct PickupSearch {
    // At most this many levels on the way up (and as many back).
    static constexpr int kMaxLevels = 10000;

    std::vector<OutputSignal> ramped;
    double start = 0.0;
    double end = 0.0;
    double stepSize = 0.0;
    double holdSeconds = 0.5;
    bool findDropOff = true;
    bool pulse = false;
    double prefaultSeconds = 0.0;
    double prefaultValue = 0.0;
    // The values of every signal that is not ramped (and the frequency); its results, timing and
    // assessment are not used.
    std::vector<double> baseRms = std::vector<double>(kOutputSignalCount, 0.0);
    std::vector<qint16> basePhase = std::vector<qint16>(kOutputSignalCount, 0);
    float frequency = 50.0f;
    // The assessment: the pickup and the reset ratio expected and how far (percent) each may lie
    // from it; a pickup of 0 judges nothing. `stageName` names the test-object stage they were
    // taken from, empty when they were entered.
    double expectedPickup = 0.0;
    double pickupTolerancePercent = 0.0;
    double expectedResetRatio = 0.0;
    double resetRatioTolerancePercent = 0.0;
    QString stageName;

    SearchResults results;

    bool rising() const { return end > start; }
    // The levels of the way up: start, start ± stepSize … with the last one at `end` exactly.
    int levelCount() const;
    double level(int index) const;
    // The primary unit of the ramped signals: "A" or "V" (the first signal decides).
    QString unit() const;
    bool rampsCurrent() const;

    // The step a level plays: the base with the ramped signals at the value, held its time,
    // ending on the contact (a trip on the way up, a reset on the way back).
    ManualStep levelStep(double value, bool back) const;
    ManualStep prefaultStep() const;

    // What makes the search impossible to play, in the words a user reads; empty when none.
    QString problem() const;

    // Defaults for a stage of the relay under test: its signals, from 90 % to 110 % of its pickup
    // (reversed for an under-voltage stage), steps of a fifth of its pickup tolerance (at most
    // 1 % of the pickup), held long enough for its operate time, its pickup and reset ratio to
    // judge by. Values are rounded to whole units, as the outputs' values are held.
    static PickupSearch forStage(const ProtectionStage& stage);

    // Plays the same as the other search: everything but the assessment and the results.
    bool playsLike(const PickupSearch& other) const;
    bool operator==(const PickupSearch& other) const;
    bool operator!=(const PickupSearch& other) const { return !(*this == other); }
};

// How the entries of a search's run are numbered: the level's index and what it is, so that
// whoever receives the records of an entry knows what it played without following the run.
namespace SearchEntry {
enum class Role { Ramp = 0, Back = 1, Prefault = 2 };
constexpr qint32 kRoleStride = 100000;
inline qint32 code(Role role, int level) { return qint32(role) * kRoleStride + level; }
inline Role role(qint32 code) { return Role(code / kRoleStride); }
inline int level(qint32 code) { return code % kRoleStride; }
} // namespace SearchEntry

// What a search's results come to against what it expects.
struct SearchVerdict {
    enum class Outcome { None, Pass, Fail };
    Outcome outcome = Outcome::None;
    std::optional<double> resetRatio;
    // Why it failed, in words: the pickup not reached, out of its band, …; empty otherwise.
    QString reason;

    static SearchVerdict of(const PickupSearch& search);

    // What the search found, a line each, for the tests list's tool tip: "Срабатывание: 1010 А",
    // "Возврат: 950 А", "Коэффициент возврата: 0.941", then the reason of a failure; empty
    // without results.
    static QString summary(const PickupSearch& search);
};
