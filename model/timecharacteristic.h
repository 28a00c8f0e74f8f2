#pragma once

#include "model/blockstate.h"
#include "model/outputsignal.h"
#include "model/testobject.h"

#include <QString>
#include <QVector>

#include <optional>
#include <vector>

struct ManualStep;

// What one point of a time characteristic test recorded: the contact's records of its fault,
// counted from the fault's first sample, and whether the fault played to its limit without a
// trip. An empty result is a point that has not played.
struct TimePointResult {
    QVector<BlockState> records;
    bool played = false;
    // How long the fault played, ended on the contact or at its limit.
    double playedSeconds = 0.0;

    // The first change of the contact to tripped after the fault's start, in seconds.
    std::optional<double> operateSeconds() const;

    bool operator==(const TimePointResult& other) const;
    bool operator!=(const TimePointResult& other) const { return !(*this == other); }
};

// A test of the operate time of an overcurrent stage at several currents: each point plays an
// optional pre-fault state (the faulted signals at `prefaultValue`), then the fault (the faulted
// signals at the point's current) until the contact trips or the limit passes, then a pause with
// the faulted signals at 0 long enough for the stage to reset, so that every point starts from
// a reset stage with an empty measuring window. The other signals play the values of `base`.
// The stage is a copy of the test-object stage named by `stage.name`: its curve, multiplier,
// pickup, definite time and tolerances are what the points are judged by.
struct TimeCharacteristic {
    static constexpr int kMaxPoints = 100;
    // A relay within any sensible tolerance operates well before twice its expected time; the
    // second added covers short expected times (a definite stage of a few tens of ms) together
    // with the measuring window's fill and the contact's debounce, so that a relay that never
    // trips is found out without long waits.
    static constexpr double kLimitFactor = 2.0;
    static constexpr double kLimitExtraSeconds = 1.0;
    // Beyond the stage's reset time: one period for the measuring window to empty, the contact's
    // debounce and a real relay's slower drop-out.
    static constexpr double kPauseExtraSeconds = 0.3;

    ProtectionStage stage;
    std::vector<OutputSignal> faulted;
    // Multiples of the stage's pickup, or primary amperes when pointsInAmperes.
    std::vector<double> points{1.5, 2.0, 3.0, 5.0, 10.0};
    bool pointsInAmperes = false;
    double prefaultSeconds = 0.0;
    double prefaultValue = 0.0;
    std::vector<double> baseRms = std::vector<double>(kOutputSignalCount, 0.0);
    std::vector<qint16> basePhase = std::vector<qint16>(kOutputSignalCount, 0);
    float frequency = 50.0f;

    // One per point once a run has stored any; empty otherwise.
    std::vector<TimePointResult> results;

    int pointCount() const { return int(points.size()); }
    // The point's current, primary amperes RMS, and its multiple of the pickup.
    double current(int point) const;
    double multiple(int point) const;
    // The stage's operate time for the point's current; none at or below the pickup.
    std::optional<double> expectedSeconds(int point) const;
    // How long the point's fault plays at most.
    double limitSeconds(int point) const;
    double pauseSeconds() const;

    ManualStep prefaultStep() const;
    ManualStep faultStep(int point) const;
    ManualStep pauseStep() const;

    // What makes the test impossible to play, in the words a user reads; empty when none.
    QString problem() const;

    // The default test of a stage: its signals faulted at 1.5, 2, 3, 5 and 10 times its pickup,
    // the phase currents as a symmetrical three-phase fault (IA 0°, IB −120°, IC 120°).
    static TimeCharacteristic forStage(const ProtectionStage& stage);

    const TimePointResult* result(int point) const;
    bool anyResult() const;
    // Every point has played.
    bool complete() const;

    // Plays the same as the other test: everything but the assessment and the results.
    bool playsLike(const TimeCharacteristic& other) const;
    bool operator==(const TimeCharacteristic& other) const;
    bool operator!=(const TimeCharacteristic& other) const { return !(*this == other); }
};

// How the entries of a time characteristic run are numbered: the point and what it plays.
namespace TimePointEntry {
enum class Role { Prefault = 0, Fault = 1, Pause = 2 };
constexpr qint32 kRoleStride = 100000;
inline qint32 code(Role role, int point) { return qint32(role) * kRoleStride + point; }
inline Role role(qint32 code) { return Role(code / kRoleStride); }
inline int point(qint32 code) { return code % kRoleStride; }
} // namespace TimePointEntry

// What one point's result comes to against its expected time: the deviation and the band of the
// stage's time tolerance (the larger of the percentage and the minimum).
struct TimePointVerdict {
    enum class Outcome { None, Pass, Fail };
    Outcome outcome = Outcome::None;
    std::optional<double> deviationMs;
    double bandMs = 0.0;
    QString reason;

    static TimePointVerdict of(const TimeCharacteristic& test, int point);
};

// The whole test: it passes when every point does, fails when any does.
struct TimeCharacteristicVerdict {
    static TimePointVerdict::Outcome of(const TimeCharacteristic& test);
    // A line per point played, for the tests list's tool tip.
    static QString summary(const TimeCharacteristic& test);
};
