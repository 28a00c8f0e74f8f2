#pragma once

#include "model/outputsignal.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// The relay under test as its settings sheet describes it: who it is, the line it protects and
// the protection functions the project tests. Values are primary (amperes, kilovolts) and
// seconds, as the sheet gives them; the sensor coefficients of the project's settings turn them
// into output volts where a device or a step needs them.

enum class StageKind : qint32 { Overcurrent = 0, Undervoltage = 1, Overvoltage = 2 };

// What an overcurrent stage protects against: phase faults (it measures the phase currents) or
// earth faults (the zero-sequence current).
enum class CurrentScope : qint32 { Phase = 0, Earth = 1 };

// The time characteristic of an overcurrent stage: a definite time, or an inverse-time curve of
// IEC 60255-151 or IEEE C37.112, scaled by the stage's time multiplier.
enum class TimeCurve : qint32 {
    DefiniteTime = 0,
    IecNormalInverse,
    IecVeryInverse,
    IecExtremelyInverse,
    IecLongTimeInverse,
    IeeeModeratelyInverse,
    IeeeVeryInverse,
    IeeeExtremelyInverse,
};

constexpr int kTimeCurveCount = 8;

// The constants of an inverse curve: t = TMS · (a / (M^p − 1) + b), M the measured value over the
// pickup. IEC curves have b = 0 (a is the standard's k, p its α).
struct CurveConstants {
    double a = 0.0;
    double b = 0.0;
    double p = 0.0;
};

struct TimeCurveInfo {
    TimeCurve curve;
    const char* key;       // as project files and the simulated device's "curve" name it
    const char* label;     // as the dialog and the report show it
    CurveConstants constants;
};

// Every curve, in TimeCurve order; definite time has no constants and the key "definite".
const TimeCurveInfo& timeCurveInfo(TimeCurve curve);
std::optional<TimeCurve> timeCurveFromKey(const QString& key);

// How far a measured pickup and a measured operate time may lie from the setting: the pickup
// within ± pickupPercent of it, the time within ± the larger of timePercent of it and
// timeMinimumMs.
struct Tolerance {
    double pickupPercent = 5.0;
    double timePercent = 5.0;
    double timeMinimumMs = 40.0;

    // Half-widths of the bands, in the setting's unit (amperes or kilovolts; seconds).
    double pickupBand(double pickup) const;
    double timeBand(double seconds) const;

    bool operator==(const Tolerance& other) const;
    bool operator!=(const Tolerance& other) const { return !(*this == other); }
};

// One protection stage and its settings.
struct ProtectionStage {
    QString name;                          // "МТЗ-1", "ЗМН" …
    StageKind kind = StageKind::Overcurrent;
    CurrentScope scope = CurrentScope::Phase; // overcurrent stages only
    // The signals it measures; the stage picks up when any of them does (an under-voltage
    // stage: when any of them falls below the pickup).
    std::vector<OutputSignal> inputs;
    // Primary amperes for an overcurrent stage, primary kilovolts of each measured signal for a
    // voltage stage.
    double pickup = 0.0;
    TimeCurve curve = TimeCurve::DefiniteTime; // overcurrent stages only
    double timeSeconds = 0.0;              // the operate time of a definite-time stage
    double tms = 1.0;                      // the time multiplier of an inverse curve
    double resetRatio = 0.95;
    double resetTimeSeconds = 0.02;        // how long the stage takes to drop out once reset
    Tolerance tolerance;

    bool isOver() const { return kind != StageKind::Undervoltage; }
    bool inverse() const { return kind == StageKind::Overcurrent && curve != TimeCurve::DefiniteTime; }

    // The operate time (seconds) the settings give for a constant measured value (amperes or
    // kilovolts primary, as the pickup): the definite time beyond the pickup, the curve's time
    // for M = measured / pickup > 1. None where the stage does not operate: at or below the
    // pickup (above it for an under-voltage stage), or a pickup that is not positive.
    std::optional<double> operateTime(double measured) const;

    // A new stage of the kind with the settings a sheet most often starts from.
    static ProtectionStage defaults(StageKind kind);

    bool operator==(const ProtectionStage& other) const;
    bool operator!=(const ProtectionStage& other) const { return !(*this == other); }
};

// The inverse curve's time for M (> 1) and a multiplier; none for M ≤ 1 or definite time.
std::optional<double> inverseCurveTime(TimeCurve curve, double tms, double multiple);

struct DeviceIdentity {
    QString name;
    QString type;
    QString serialNumber;
    QString substation;
    QString feeder;
    QString notes;

    bool operator==(const DeviceIdentity& other) const;
    bool operator!=(const DeviceIdentity& other) const { return !(*this == other); }
};

struct TestObject {
    DeviceIdentity device;
    double nominalFrequency = 50.0;
    double nominalCurrent = 1000.0;  // the line's nominal primary current, A
    double nominalVoltage = 10.0;    // the line's nominal primary voltage, kV phase to phase
    std::vector<ProtectionStage> stages;
    // Who tests and the date the report gives; an invalid date: the day the report is made.
    QString operatorName;
    QDate testDate;

    bool operator==(const TestObject& other) const;
    bool operator!=(const TestObject& other) const { return !(*this == other); }
};

// What makes a test object impossible: which part (stage -1: the object itself), which setting,
// and why, in the words the dialog shows.
struct TestObjectProblem {
    enum class Field {
        NominalFrequency,
        NominalCurrent,
        NominalVoltage,
        StageSignals,
        Pickup,
        Time,
        ResetTime,
        Tms,
        ResetRatio,
        PickupTolerance,
        TimeTolerance,
        TimeMinimum,
    };
    int stage = -1;
    Field field = Field::Pickup;
    QString reason;

    bool operator==(const TestObjectProblem& other) const
    {
        return stage == other.stage && field == other.field && reason == other.reason;
    }
};

// The ranges the settings may take.
struct TestObjectLimits {
    static constexpr double kMinFrequency = 1.0;
    static constexpr double kMaxFrequency = 1000.0;
    static constexpr double kMinOverResetRatio = 0.5;
    static constexpr double kMaxOverResetRatio = 1.0;
    static constexpr double kMinUnderResetRatio = 1.0;
    static constexpr double kMaxUnderResetRatio = 1.5;
    static constexpr double kMaxPercent = 100.0;
};

std::vector<TestObjectProblem> validateStage(const ProtectionStage& stage, int index = -1);
std::vector<TestObjectProblem> validate(const TestObject& object);

// The signals a stage of the kind and scope may measure.
bool stageMeasures(StageKind kind, CurrentScope scope, OutputSignal signal);
