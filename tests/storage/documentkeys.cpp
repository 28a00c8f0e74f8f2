/*
 * Walks a project document from the root through the settings and each test down to steps,
 * harmonics and block states, and compares the keys of every object with lists spelled out here.
 * All findings go into one list, and the walk carries on after a difference, so a single call
 * reports everything. Values are not checked, except that a true "interrupted" calls for further
 * keys. A child that is absent or of the wrong type is read as an empty object or array, which
 * cannot stop the walk.
 */
#include "tests/storage/documentkeys.h"

#include <QJsonArray>

namespace DocumentKeys {
namespace {

QStringList keys(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list;
}

// Shared by steps and harmonics, which hold the same ten RMS values.
QStringList rmsKeys()
{
    return keys({"current1Rms", "current2Rms", "current3Rms", "currentNullRms", "voltage1Rms",
                 "voltage2Rms", "voltage3Rms", "voltage4Rms", "voltage5Rms", "voltage6Rms"});
}

// Compares in both directions and adds one line for each missing or unexpected key, the missing
// ones first. The expected list is taken by value so that it can be sorted here, which keeps the
// order of the lines independent of how the caller wrote it.
void compare(const QString& where, const QJsonObject& object, QStringList expected, QStringList& problems)
{
    QStringList actual = object.keys();
    expected.sort();
    actual.sort();
    for (const QString& key : expected) {
        if (!actual.contains(key))
            problems << QStringLiteral("%1: missing %2").arg(where, key);
    }
    for (const QString& key : actual) {
        if (!expected.contains(key))
            problems << QStringLiteral("%1: unexpected %2").arg(where, key);
    }
}

// An empty array adds nothing; whether the "blockStates" key is there at all is for the caller's
// own comparison to tell.
void compareBlockStates(const QString& where, const QJsonArray& states, QStringList& problems)
{
    for (int i = 0; i < states.size(); ++i) {
        // The sample is written beside the time where a run recorded it.
        const QJsonObject state = states.at(i).toObject();
        // The entry's own keys choose the list: {"time", "sample"} is held against three keys and
        // gives "missing state", while {"time", "state"} is complete without a sample.
        compare(QStringLiteral("%1.blockStates[%2]").arg(where).arg(i), state,
                state.contains(QLatin1String("sample")) ? keys({"time", "state", "sample"}) : keys({"time", "state"}),
                problems);
    }
}

} // namespace

QStringList problems(const QJsonObject& root)
{
    QStringList found;
    compare(QStringLiteral("root"), root, keys({"name", "activeTestIndex", "uuid", "settings", "tests"}), found);
    compare(QStringLiteral("settings"), root.value(QLatin1String("settings")).toObject(),
            keys({"multPhaseCurrentA", "multPhaseCurrentB", "multPhaseCurrentC", "multPhaseVoltageA",
                  "multPhaseVoltageB", "multPhaseVoltageC", "multPhaseVoltageR", "multPhaseVoltageS",
                  "multPhaseVoltageT", "multNullCurrent", "sensorTypePhaseCurrent",
                  "sensorTypePhaseVoltage", "sensorTypeNullCurrent", "currentAOutDiv", "currentBOutDiv",
                  "currentCOutDiv", "currentNullOutDiv", "voltageAOutDiv", "voltageBOutDiv",
                  "voltageCOutDiv", "voltageROutDiv", "voltageSOutDiv", "voltageTOutDiv",
                  "currGroupCheckIndex", "voltGroupCheckIndex"}),
            found);

    const QStringList phaseKeys = keys({"current1Phase", "current2Phase", "current3Phase",
                                        "currentNullPhase", "voltage1Phase", "voltage2Phase",
                                        "voltage3Phase", "voltage4Phase", "voltage5Phase", "voltage6Phase"});
    // Six keys of its own, ten RMS values and ten phases: 26 in a complete step.
    const QStringList stepKeys = keys({"used", "frequency", "isInterpolated", "timeout", "blockStates",
                                       "harmonics"}) + rmsKeys() + phaseKeys;
    const QStringList comtradeKeys = keys({"fileName", "current1Channel", "current2Channel",
                                           "current3Channel", "currentNullChannel", "voltage1Channel",
                                           "voltage2Channel", "voltage3Channel", "voltage4Channel",
                                           "voltage5Channel", "voltage6Channel", "blockStates"});

    const QJsonArray tests = root.value(QLatin1String("tests")).toArray();
    for (int t = 0; t < tests.size(); ++t) {
        const QString where = QStringLiteral("tests[%1]").arg(t);
        const QJsonObject test = tests.at(t).toObject();
        // Starts with the one key that every test has and grows with what is found below. A test
        // without a signal is complete with its name alone.
        QStringList testKeys = keys({"name"});
        // The manual signal is looked for first. In a test that holds both kinds, "signalComtrade"
        // never joins the expected keys and is reported as unexpected.
        if (test.contains(QLatin1String("signalManual"))) {
            testKeys << QStringLiteral("signalManual");
            const QJsonArray steps = test.value(QLatin1String("signalManual")).toArray();
            for (int s = 0; s < steps.size(); ++s) {
                const QString stepWhere = QStringLiteral("%1.signalManual[%2]").arg(where).arg(s);
                const QJsonObject step = steps.at(s).toObject();
                compare(stepWhere, step, stepKeys, found);
                compareBlockStates(stepWhere, step.value(QLatin1String("blockStates")).toArray(), found);
                const QJsonArray harmonics = step.value(QLatin1String("harmonics")).toArray();
                // A harmonic holds "h" and the RMS values, eleven keys; a phase key in it is
                // unexpected.
                for (int h = 0; h < harmonics.size(); ++h)
                    compare(QStringLiteral("%1.harmonics[%2]").arg(stepWhere).arg(h),
                            harmonics.at(h).toObject(), keys({"h"}) + rmsKeys(), found);
            }
        } else if (test.contains(QLatin1String("signalComtrade"))) {
            testKeys << QStringLiteral("signalComtrade");
            const QString signalWhere = where + QStringLiteral(".signalComtrade");
            const QJsonObject signal = test.value(QLatin1String("signalComtrade")).toObject();
            compare(signalWhere, signal, comtradeKeys, found);
            compareBlockStates(signalWhere, signal.value(QLatin1String("blockStates")).toArray(), found);
        }
        // The mark of a run that was cut short is written, whole, only for such a run of a test
        // with a signal.
        if (testKeys.size() > 1 && test.value(QLatin1String("interrupted")).toBool())
            testKeys << QStringLiteral("interrupted") << QStringLiteral("interruptedStep");
        // Comes last because the branches above complete the list, so lines about the test itself
        // follow those about its steps or signal.
        compare(where, test, testKeys, found);
    }
    return found;
}

} // namespace DocumentKeys
