/*
 * Translates a project into a JSON tree and back. Writing runs from toJson down through a function
 * for each part, and reading mirrors it from fromText or fromJson with the same keys, so the two
 * sides must change together. The part readers report no errors: a missing or mistyped value falls
 * back to a default, and capped lists are cut at their limit. Refusal is left to fromText, which
 * checks the syntax and the counts before it builds a project. Once a test is read, its recording
 * path is resolved against the project's folder and its results are stamped with the settings read
 * beforehand.
 */
#include "storage/projectdocument.h"

#include "storage/recordingpath.h"

#include "model/resultbasis.h"
#include "storage/testobjectdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

// These constants serve the writing and the reading side alike. Changing the text of one makes the
// value in files already saved look missing, and the reader then takes its default without a word.
const QLatin1String kName("name");
const QLatin1String kActiveTestIndex("activeTestIndex");
const QLatin1String kUuid("uuid");
const QLatin1String kSettings("settings");
const QLatin1String kTests("tests");
const QLatin1String kTestObject("testObject");
const QLatin1String kSensorTypePhaseCurrent("sensorTypePhaseCurrent");
const QLatin1String kSensorTypePhaseVoltage("sensorTypePhaseVoltage");
const QLatin1String kSensorTypeNullCurrent("sensorTypeNullCurrent");
const QLatin1String kCurrGroupCheckIndex("currGroupCheckIndex");
const QLatin1String kVoltGroupCheckIndex("voltGroupCheckIndex");
const QLatin1String kSignalManual("signalManual");
const QLatin1String kSignalComtrade("signalComtrade");
const QLatin1String kUsed("used");
const QLatin1String kFrequency("frequency");
const QLatin1String kIsInterpolated("isInterpolated");
const QLatin1String kTimeout("timeout");
const QLatin1String kBlockStates("blockStates");
const QLatin1String kHarmonics("harmonics");
const QLatin1String kOrder("h");
const QLatin1String kTime("time");
const QLatin1String kState("state");
const QLatin1String kFileName("fileName");
const QLatin1String kRelativeFileName("relativeFileName");
const QLatin1String kPlayFrom("playFrom");
const QLatin1String kPlayTo("playTo");
// Keys a file holds only where they say something: files without them read as before, and
// builds that do not know them read ours.
const QLatin1String kSaveRunRecord("saveRunRecord");
const QLatin1String kRunRecordRate("runRecordRate");
const QLatin1String kInterrupted("interrupted");
const QLatin1String kInterruptedStep("interruptedStep");
const QLatin1String kExpectedChange("expectedChange");
const QLatin1String kExpectedTime("expectedTime");
const QLatin1String kToleranceMinus("toleranceMinus");
const QLatin1String kTolerancePlus("tolerancePlus");
const QLatin1String kTolerancePercent("tolerancePercent");
const QLatin1String kEndOnContact("endOnContact");
const QLatin1String kTriggerDelay("triggerDelay");
const QLatin1String kPlayedDuration("playedDuration");
// The fault a step's values were entered as: it describes them, the values alone play.
const QLatin1String kFault("fault");
const QLatin1String kFaultType("type");
const QLatin1String kFaultCurrent("current");
const QLatin1String kFaultAngle("angle");
const QLatin1String kFaultVoltage("voltage");
const QLatin1String kFaultNominalVoltage("nominalVoltage");
const QLatin1String kFaultLoadCurrent("loadCurrent");
const QLatin1String kFaultLoadAngle("loadAngle");
const QLatin1String kFaultResidualOnI0("residualOnI0");
// How a run read the test's results: its debounce time, and a recording's files as they were.
const QLatin1String kBlockStateIgnoreTime("blockStateIgnoreTime");
const QLatin1String kRecordingFiles("recordingFiles");
const QLatin1String kConfigSize("cfgSize");
const QLatin1String kConfigModified("cfgModified");
const QLatin1String kDataSize("datSize");
const QLatin1String kDataModified("datModified");
// A record's time in samples at 48000 per second, beside its float "time": exact for steps of
// any length.
const QLatin1String kSample("sample");

// A pickup search and its keys; the whole object is written only for a test of that type.
const QLatin1String kPickupSearch("pickupSearch");
const QLatin1String kSearchSignals("signals");
const QLatin1String kSearchStart("start");
const QLatin1String kSearchEnd("end");
const QLatin1String kSearchStep("step");
const QLatin1String kSearchHold("hold");
const QLatin1String kSearchDropOff("findDropOff");
const QLatin1String kSearchPulse("pulse");
// This key and the next three are also used inside the time characteristic object, so a change to
// one of them changes the format of both kinds of generated test.
const QLatin1String kSearchPrefaultTime("prefaultTime");
const QLatin1String kSearchPrefaultValue("prefaultValue");
const QLatin1String kSearchBaseRms("baseRms");
const QLatin1String kSearchBasePhase("basePhase");
const QLatin1String kSearchExpectedPickup("expectedPickup");
const QLatin1String kSearchPickupTolerance("pickupTolerance");
const QLatin1String kSearchExpectedResetRatio("expectedResetRatio");
const QLatin1String kSearchResetRatioTolerance("resetRatioTolerance");
const QLatin1String kSearchStage("stage");
const QLatin1String kSearchResults("results");
const QLatin1String kResultPickup("pickup");
const QLatin1String kResultPickupStates("pickupStates");
const QLatin1String kResultDropOff("dropOff");
const QLatin1String kResultDropOffStates("dropOffStates");
const QLatin1String kResultLastRampLevel("lastRampLevel");
const QLatin1String kResultRampEnded("rampEnded");
const QLatin1String kResultLastBackLevel("lastBackLevel");
const QLatin1String kResultBackEnded("backEnded");

// A time characteristic test and its keys; the whole object is written only for a test of that
// type. "stage" is the copy of the test-object stage it judges by, as "testObject" writes one.
const QLatin1String kTimeCharacteristic("timeCharacteristic");
const QLatin1String kTimeStage("stage");
const QLatin1String kTimeFaulted("faulted");
const QLatin1String kTimePoints("points");
const QLatin1String kTimePointsInAmperes("pointsInAmperes");
const QLatin1String kTimeResults("results");
const QLatin1String kTimePlayed("played");

// Ties an expectation to the word that stands for it in a file. The writer searches the table by
// value and the reader by word, so a new expectation needs an entry here to survive saving.
struct ExpectedChangeName {
    ExpectedChange change;
    const char* name;
};
const ExpectedChangeName kExpectedChangeNames[] = {
    {ExpectedChange::Trip, "trip"},
    {ExpectedChange::Reset, "reset"},
    {ExpectedChange::NoChange, "none"},
};

// The key is the signal's stem with a suffix: a stem "x" gives "xRms". Steps and harmonics share
// these keys, each in its own object.
QString rmsKey(OutputSignal signal)
{
    return QLatin1String(outputSignalInfo(signal).jsonStem) + QLatin1String("Rms");
}

QString phaseKey(OutputSignal signal)
{
    return QLatin1String(outputSignalInfo(signal).jsonStem) + QLatin1String("Phase");
}

// Floats are widened for writing, so they come back bit for bit when narrowed again.
QJsonValue number(float value)
{
    return QJsonValue(static_cast<double>(value));
}

// Only the zero-sequence current has a fractional RMS; the others are whole amperes or volts.
QJsonValue rmsValue(OutputSignal signal, double rms)
{
    // The whole-number branch cuts the fraction off instead of rounding, so 57.9 is stored as 57.
    // The zero-sequence current goes through float, which fixes its precision at what readRms
    // restores.
    if (signal == OutputSignal::CurrentNull)
        return number(static_cast<float>(rms));
    return QJsonValue(static_cast<qint64>(rms));
}

// Counterpart of rmsValue. For the whole-number signals toInt gives its default for a number with
// a fraction, so 57 reads as 57 but 57.5 reads as 0; the zero-sequence current is narrowed to
// float, as it was when written.
double readRms(const QJsonObject& object, OutputSignal signal)
{
    const QJsonValue value = object.value(rmsKey(signal));
    if (signal == OutputSignal::CurrentNull)
        return static_cast<float>(value.toDouble(0.0));
    return value.toInt(0);
}

// Gives 0 when the key is missing, when the value is not a number, and when the number has a
// fraction or does not fit an int. The key type is a template parameter because some keys are
// constants and others are strings built per signal.
template <typename Key>
qint32 readInt(const QJsonObject& object, Key key)
{
    return object.value(key).toInt(0);
}

template <typename Key>
float readFloat(const QJsonObject& object, Key key)
{
    return static_cast<float>(object.value(key).toDouble(0.0));
}

// Takes a JSON true or false and nothing else: a missing key, a string or the number 1 reads as
// false. Flags that are written only when true rely on this default.
template <typename Key>
bool readBool(const QJsonObject& object, Key key)
{
    return object.value(key).toBool(false);
}

// The model keeps these texts as UTF-8 bytes while JSON strings are QString, so this and text()
// convert at the border. A missing key gives an empty array.
template <typename Key>
QByteArray readText(const QJsonObject& object, Key key)
{
    return object.value(key).toString().toUtf8();
}

QString text(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8);
}

// --- writing ---

QJsonObject settingsToJson(const ProjectSettings& settings)
{
    QJsonObject object;
    // The key names come from the signal table, so a signal added there and to kAllOutputSignals
    // is stored without a change here. A file from before that has no such key, and its
    // coefficient reads as 0.
    for (OutputSignal signal : kAllOutputSignals) {
        const OutputSignalInfo& info = outputSignalInfo(signal);
        object.insert(QLatin1String(info.coefficientKey), number(settings.coefficient(signal)));
        object.insert(QLatin1String(info.outDivKey), settings.outDiv(signal));
    }
    object.insert(kSensorTypePhaseCurrent, settings.sensorTypePhaseCurrent);
    object.insert(kSensorTypePhaseVoltage, settings.sensorTypePhaseVoltage);
    object.insert(kSensorTypeNullCurrent, settings.sensorTypeNullCurrent);
    object.insert(kCurrGroupCheckIndex, settings.currGroupCheckIndex);
    object.insert(kVoltGroupCheckIndex, settings.voltGroupCheckIndex);
    if (settings.saveRunRecord)
        object.insert(kSaveRunRecord, true);
    // Left out at the default rate, which settingsFromJson puts back when the key is absent.
    // Changing kDefaultRunRecordRate would therefore also change the rate that such files read
    // with.
    if (settings.runRecordRate != kDefaultRunRecordRate)
        object.insert(kRunRecordRate, settings.runRecordRate);
    return object;
}

// The count is clamped before it is used as a bound: a negative one writes an empty array, and one
// above kMaxBlockStates writes the first kMaxBlockStates records. This holds for the fixed arrays
// of steps and for the vectors of search and time results.
QJsonArray blockStatesToJson(const BlockState* states, qint32 count)
{
    QJsonArray array;
    for (int i = 0; i < std::clamp(count, 0, kMaxBlockStates); ++i) {
        QJsonObject object;
        object.insert(kTime, number(states[i].time));
        object.insert(kState, states[i].state);
        // A negative sample means that no exact position is known, and the key is left out;
        // readSample turns its absence back into -1. A record at 0.02 s with a known position has
        // sample 960, which is 0.02 × 48000.
        if (states[i].sample >= 0)
            object.insert(kSample, states[i].sample);
        array.append(object);
    }
    return array;
}

// A harmonic stores its order and an RMS for each signal, but no phases, unlike the step it
// belongs to.
QJsonObject harmonicToJson(const Harmonic& harmonic)
{
    QJsonObject object;
    object.insert(kOrder, harmonic.h);
    for (OutputSignal signal : kAllOutputSignals)
        object.insert(rmsKey(signal), rmsValue(signal, harmonic.rms(signal)));
    return object;
}

// Writes the numbers as doubles without narrowing. The six numeric keys are all required by
// faultFromJson, which drops the whole description if one is missing, so none may be left out
// here, not even at 0.
QJsonObject faultToJson(const Fault& fault)
{
    return QJsonObject{{kFaultType, faultTypeName(fault.type)},
                       {kFaultCurrent, fault.current},
                       {kFaultAngle, fault.angle},
                       {kFaultVoltage, fault.voltage},
                       {kFaultNominalVoltage, fault.nominalVoltage},
                       {kFaultLoadCurrent, fault.loadCurrent},
                       {kFaultLoadAngle, fault.loadAngle},
                       {kFaultResidualOnI0, fault.residualOnI0}};
}

// The assessment of a step or a recording, written only where it expects something.
template <typename Assessed>
void assessmentToJson(const Assessed& assessed, QJsonObject& object)
{
    // The table decides whether anything is written: an expectation without an entry matches no
    // row, and then the time and the tolerances are left out together with the word. The
    // tolerances thus have no place in a file without an expectation.
    for (const ExpectedChangeName& entry : kExpectedChangeNames) {
        if (entry.change != assessed.expectedChange)
            continue;
        object.insert(kExpectedChange, QLatin1String(entry.name));
        object.insert(kExpectedTime, assessed.expectedTime);
        object.insert(kToleranceMinus, assessed.toleranceMinus);
        object.insert(kTolerancePlus, assessed.tolerancePlus);
        object.insert(kTolerancePercent, assessed.tolerancePercent);
    }
}

QJsonObject stepToJson(const ManualStep& step)
{
    QJsonObject object;
    object.insert(kUsed, step.used);
    for (OutputSignal signal : kAllOutputSignals) {
        object.insert(rmsKey(signal), rmsValue(signal, step.rms(signal)));
        object.insert(phaseKey(signal), step.phase(signal));
    }
    object.insert(kFrequency, number(step.frequency));
    object.insert(kIsInterpolated, step.isInterpolated);
    object.insert(kTimeout, number(step.timeout));
    // The block states and the harmonics are written as arrays even when empty, unlike the
    // optional keys that follow.
    object.insert(kBlockStates, blockStatesToJson(step.blockStates, step.blockStatesCount));
    QJsonArray harmonics;
    for (int i = 0; i < std::clamp(step.harmonicsCount, 0, kMaxHarmonics); ++i)
        harmonics.append(harmonicToJson(step.harmonics[i]));
    object.insert(kHarmonics, harmonics);
    assessmentToJson(step, object);
    if (step.endOnContact)
        object.insert(kEndOnContact, true);
    // The delay is written whenever the step ends on a contact, even at 0, and also when it is set
    // while that option is off, so switching the option off does not lose the number. With the
    // option off and a delay of 0 there is no key.
    if (step.endOnContact || step.triggerDelay != 0.0)
        object.insert(kTriggerDelay, step.triggerDelay);
    // Zero stands for a step with no played length on record; readDuration returns 0 for the
    // absent key, so leaving it out loses nothing.
    if (step.playedDuration > 0.0)
        object.insert(kPlayedDuration, step.playedDuration);
    if (step.fault)
        object.insert(kFault, faultToJson(*step.fault));
    return object;
}

QJsonObject comtradeToJson(const ComtradeSignal& signal)
{
    QJsonObject object;
    object.insert(kFileName, text(signal.fileName));
    for (OutputSignal output : kAllOutputSignals)
        object.insert(QLatin1String(outputSignalInfo(output).comtradeKey), text(signal.channel(output)));
    // An unset bound is told from a bound of 0 by the absence of its key. A bound that is not a
    // number goes into the text as null, since JSON has no NaN, and comtradeFromJson turns that
    // null back into NaN.
    if (signal.playFrom)
        object.insert(kPlayFrom, *signal.playFrom);
    if (signal.playTo)
        object.insert(kPlayTo, *signal.playTo);
    object.insert(kBlockStates, blockStatesToJson(signal.blockStates, signal.blockStatesCount));
    assessmentToJson(signal, object);
    return object;
}

// A level and its records travel together: without a pickup or drop-off level the matching records
// are not written, and searchFromJson does not look for them either. The last levels are kept
// separately, so a search that found nothing can still tell how far it went.
QJsonObject searchResultsToJson(const SearchResults& results)
{
    QJsonObject object;
    if (results.pickup) {
        object.insert(kResultPickup, *results.pickup);
        object.insert(kResultPickupStates, blockStatesToJson(results.pickupRecords.constData(), results.pickupRecords.size()));
    }
    if (results.dropOff) {
        object.insert(kResultDropOff, *results.dropOff);
        object.insert(kResultDropOffStates, blockStatesToJson(results.dropOffRecords.constData(), results.dropOffRecords.size()));
    }
    if (results.lastRampLevel)
        object.insert(kResultLastRampLevel, *results.lastRampLevel);
    if (results.rampEnded)
        object.insert(kResultRampEnded, true);
    if (results.lastBackLevel)
        object.insert(kResultLastBackLevel, *results.lastBackLevel);
    if (results.backEnded)
        object.insert(kResultBackEnded, true);
    return object;
}

// The values a generated test's other signals hold, by signal name; a signal at 0 (0°) is left
// out, as a step's unused signals are.
void insertBaseValues(QJsonObject& object, const std::vector<double>& baseRms, const std::vector<qint16>& basePhase)
{
    // Both vectors are indexed by signalIndex and must already hold an entry for every signal. RMS
    // and phase are filtered separately: a signal at 0 with a phase of 120 appears among the
    // phases only, and one at 57.7 with phase 0 among the RMS values only.
    QJsonObject rms;
    QJsonObject phases;
    for (OutputSignal signal : kAllOutputSignals) {
        const QString key = QLatin1String(outputSignalInfo(signal).shortName);
        const std::size_t index = std::size_t(signalIndex(signal));
        if (baseRms[index] != 0.0)
            rms.insert(key, baseRms[index]);
        if (basePhase[index] != 0)
            phases.insert(key, basePhase[index]);
    }
    // Both objects are inserted even when they are empty, so the keys are present in each
    // generated test.
    object.insert(kSearchBaseRms, rms);
    object.insert(kSearchBasePhase, phases);
}

// Overwrites every signal's entry, with 0 where the file names none, which restores what
// insertBaseValues left out. It assigns by index and does not grow the vectors, so they must have
// their full size before the call.
void readBaseValues(const QJsonObject& object, std::vector<double>& baseRms, std::vector<qint16>& basePhase)
{
    const QJsonObject rms = object.value(kSearchBaseRms).toObject();
    const QJsonObject phases = object.value(kSearchBasePhase).toObject();
    for (OutputSignal signal : kAllOutputSignals) {
        const QString key = QLatin1String(outputSignalInfo(signal).shortName);
        const std::size_t index = std::size_t(signalIndex(signal));
        baseRms[index] = rms.value(key).toDouble(0.0);
        basePhase[index] = static_cast<qint16>(phases.value(key).toInt(0));
    }
}

QJsonObject searchToJson(const PickupSearch& search)
{
    QJsonObject object;
    // The signals are stored by short name and not by number, so reordering the enumeration does
    // not change what a saved search ramps. Their order in the list is kept.
    QJsonArray ramped;
    for (OutputSignal signal : search.ramped)
        ramped.append(QLatin1String(outputSignalInfo(signal).shortName));
    object.insert(kSearchSignals, ramped);
    object.insert(kSearchStart, search.start);
    object.insert(kSearchEnd, search.end);
    object.insert(kSearchStep, search.stepSize);
    object.insert(kSearchHold, search.holdSeconds);
    object.insert(kSearchDropOff, search.findDropOff);
    object.insert(kSearchPulse, search.pulse);
    object.insert(kSearchPrefaultTime, search.prefaultSeconds);
    object.insert(kSearchPrefaultValue, search.prefaultValue);
    object.insert(kFrequency, number(search.frequency));
    insertBaseValues(object, search.baseRms, search.basePhase);
    object.insert(kSearchExpectedPickup, search.expectedPickup);
    object.insert(kSearchPickupTolerance, search.pickupTolerancePercent);
    object.insert(kSearchExpectedResetRatio, search.expectedResetRatio);
    object.insert(kSearchResetRatioTolerance, search.resetRatioTolerancePercent);
    if (!search.stageName.isEmpty())
        object.insert(kSearchStage, search.stageName);
    // Without results the key is absent, and searchFromJson then reads from an empty object, which
    // gives unset levels and false flags.
    if (search.results.any())
        object.insert(kSearchResults, searchResultsToJson(search.results));
    return object;
}

// JSON numbers are doubles, so these 64-bit integers are converted explicitly; they stay exact up
// to 2^53.
QJsonObject recordingFilesToJson(const RecordingStamp& files)
{
    return QJsonObject{{kConfigSize, double(files.configSize)},
                       {kConfigModified, double(files.configModified)},
                       {kDataSize, double(files.dataSize)},
                       {kDataModified, double(files.dataModified)}};
}

QJsonArray signalNamesToJson(const std::vector<OutputSignal>& signalList)
{
    QJsonArray names;
    for (OutputSignal signal : signalList)
        names.append(QLatin1String(outputSignalInfo(signal).shortName));
    return names;
}

// Follows the order of the file, not that of kAllOutputSignals. A name that matches no signal is
// skipped, and a name given twice yields its signal twice. A value that is no array gives an empty
// list.
std::vector<OutputSignal> signalNamesFromJson(const QJsonValue& value)
{
    std::vector<OutputSignal> signalList;
    for (const QJsonValue name : value.toArray()) {
        for (OutputSignal signal : kAllOutputSignals) {
            if (name.toString() == QLatin1String(outputSignalInfo(signal).shortName))
                signalList.push_back(signal);
        }
    }
    return signalList;
}

QJsonObject timeToJson(const TimeCharacteristic& timed)
{
    QJsonObject object;
    object.insert(kTimeStage, TestObjectDocument::stageToJson(timed.stage));
    object.insert(kTimeFaulted, signalNamesToJson(timed.faulted));
    QJsonArray points;
    for (double point : timed.points)
        points.append(point);
    object.insert(kTimePoints, points);
    object.insert(kTimePointsInAmperes, timed.pointsInAmperes);
    object.insert(kSearchPrefaultTime, timed.prefaultSeconds);
    object.insert(kSearchPrefaultValue, timed.prefaultValue);
    object.insert(kFrequency, number(timed.frequency));
    insertBaseValues(object, timed.baseRms, timed.basePhase);
    // A result does not say which point it belongs to: its position in the array is the only link.
    // Unplayed points are therefore written too, with "played" false, since skipping one would
    // shift the results after it onto the wrong points.
    if (timed.anyResult()) {
        QJsonArray results;
        for (const TimePointResult& result : timed.results) {
            QJsonObject point;
            point.insert(kTimePlayed, result.played);
            point.insert(kBlockStates, blockStatesToJson(result.records.constData(), result.records.size()));
            point.insert(kPlayedDuration, result.playedSeconds);
            results.append(point);
        }
        object.insert(kTimeResults, results);
    }
    return object;
}

// Writes at most one signal object, and its key tells testFromJson which kind of test to build.
// The type itself is not stored, so a new kind of test needs a key of its own and a branch in both
// functions.
QJsonObject testToJson(const Test& test)
{
    QJsonObject object;
    object.insert(kName, text(test.name));
    // Written only for results a run of this program read, so that files with none, or with
    // results read before, are written as before.
    const ResultBasis* read = test.knownBasis();
    if (test.type() == TestType::Manual) {
        QJsonArray steps;
        for (quint16 i = 0; i < test.stepCount(); ++i)
            steps.append(stepToJson(*test.step(i)));
        object.insert(kSignalManual, steps);
    } else if (const PickupSearch* search = test.search()) {
        object.insert(kPickupSearch, searchToJson(*search));
    } else if (const TimeCharacteristic* timed = test.timeCharacteristic()) {
        object.insert(kTimeCharacteristic, timeToJson(*timed));
    } else if (const ComtradeSignal* signal = test.comtrade()) {
        // The file stamp has to go in before the object is inserted: a QJsonObject is inserted by
        // value, so a later change to this local would not reach the test.
        QJsonObject comtrade = comtradeToJson(*signal);
        if (read)
            comtrade.insert(kRecordingFiles, recordingFilesToJson(read->recordingStamp()));
        object.insert(kSignalComtrade, comtrade);
    }
    if (read)
        object.insert(kBlockStateIgnoreTime, read->debounceSeconds());
    // Written only for a run that was cut short, so that every other test is written as before.
    if (test.type() != TestType::None && test.interrupted) {
        // The flag and the step are separate keys because a run can be interrupted without a step
        // to point at; testFromJson then marks the test with step -1.
        object.insert(kInterrupted, true);
        object.insert(kInterruptedStep, test.interruptedStep);
    }
    return object;
}

// --- reading ---

ProjectSettings settingsFromJson(const QJsonObject& object)
{
    // A missing settings object arrives here as an empty one and gives coefficients of 0, false
    // flags, indexes of 0 and the default record rate.
    ProjectSettings settings;
    for (OutputSignal signal : kAllOutputSignals) {
        const OutputSignalInfo& info = outputSignalInfo(signal);
        settings.setCoefficient(signal, readFloat(object, QLatin1String(info.coefficientKey)));
        settings.setOutDiv(signal, readBool(object, QLatin1String(info.outDivKey)));
    }
    settings.sensorTypePhaseCurrent = readInt(object, kSensorTypePhaseCurrent);
    settings.sensorTypePhaseVoltage = readInt(object, kSensorTypePhaseVoltage);
    settings.sensorTypeNullCurrent = readInt(object, kSensorTypeNullCurrent);
    settings.currGroupCheckIndex = readInt(object, kCurrGroupCheckIndex);
    settings.voltGroupCheckIndex = readInt(object, kVoltGroupCheckIndex);
    settings.saveRunRecord = readBool(object, kSaveRunRecord);
    // The default is used twice: for a rate that is missing or not a whole number, and for a whole
    // number that isRunRecordRate does not accept. The settings therefore hold an accepted rate or
    // the default.
    const qint32 rate = object.value(kRunRecordRate).toInt(kDefaultRunRecordRate);
    settings.runRecordRate = ProjectSettings::isRunRecordRate(rate) ? rate : kDefaultRunRecordRate;
    return settings;
}

// A whole number of samples from 0 up, as a double holds it exactly; -1 for anything else, so
// that the record keeps its float time alone, as a file without the key gives it.
qint64 readSample(const QJsonObject& object)
{
    // Up to this bound a double represents each whole number exactly, so the conversion to qint64
    // cannot change the value.
    constexpr double kLargestExact = 9007199254740992.0; // 2^53
    const double value = object.value(kSample).toDouble(-1.0);
    // The range is tested before the conversion, which would be undefined for a double outside the
    // range of qint64. So 960 gives 960, while 960.5, -3 and a missing key give -1.
    return value >= 0.0 && value <= kLargestExact && std::floor(value) == value ? qint64(value) : -1;
}

// Works for anything with an addBlockState method: a manual step, a recording or the small
// collector in blockStatesFromJson. Entries past kMaxBlockStates are ignored, and an entry that is
// no object becomes a record at time 0 with state false and sample -1.
template <typename Owner>
void readBlockStates(const QJsonObject& object, Owner& owner)
{
    const QJsonArray array = object.value(kBlockStates).toArray();
    const int count = std::min(array.size(), kMaxBlockStates);
    for (int i = 0; i < count; ++i) {
        const QJsonObject state = array.at(i).toObject();
        owner.addBlockState(BlockState{readFloat(state, kTime), readBool(state, kState), readSample(state)});
    }
}

// Collects the records in a vector by posing as an owner, so that search and time results go
// through the same parsing and the same limit as steps do.
QVector<BlockState> blockStatesFromJson(const QJsonValue& value)
{
    struct Owner {
        QVector<BlockState> states;
        bool addBlockState(const BlockState& state)
        {
            states.append(state);
            return true;
        }
    } owner;
    // readBlockStates looks its array up by key, so the bare value is wrapped in an object under
    // that key first.
    readBlockStates(QJsonObject{{kBlockStates, value}}, owner);
    return owner.states;
}

// Tells an absent level from a level of 0: a stored 0 gives an optional holding 0.0, while a
// missing key, null or a string gives an empty one. Reading with a default of 0 would turn
// "nothing found" into a finding.
std::optional<double> readOptional(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

PickupSearch searchFromJson(const QJsonObject& object)
{
    PickupSearch search;
    // An unknown signal name is skipped without an error, so a search can come back with fewer
    // ramped signals than its file lists, or with none.
    for (const QJsonValue name : object.value(kSearchSignals).toArray()) {
        for (OutputSignal signal : kAllOutputSignals) {
            if (name.toString() == QLatin1String(outputSignalInfo(signal).shortName))
                search.ramped.push_back(signal);
        }
    }
    search.start = object.value(kSearchStart).toDouble(0.0);
    search.end = object.value(kSearchEnd).toDouble(0.0);
    search.stepSize = object.value(kSearchStep).toDouble(0.0);
    search.holdSeconds = object.value(kSearchHold).toDouble(0.0);
    search.findDropOff = readBool(object, kSearchDropOff);
    search.pulse = readBool(object, kSearchPulse);
    search.prefaultSeconds = object.value(kSearchPrefaultTime).toDouble(0.0);
    search.prefaultValue = object.value(kSearchPrefaultValue).toDouble(0.0);
    search.frequency = readFloat(object, kFrequency);
    readBaseValues(object, search.baseRms, search.basePhase);
    search.expectedPickup = object.value(kSearchExpectedPickup).toDouble(0.0);
    search.pickupTolerancePercent = object.value(kSearchPickupTolerance).toDouble(0.0);
    search.expectedResetRatio = object.value(kSearchExpectedResetRatio).toDouble(0.0);
    search.resetRatioTolerancePercent = object.value(kSearchResetRatioTolerance).toDouble(0.0);
    search.stageName = object.value(kSearchStage).toString();
    const QJsonObject results = object.value(kSearchResults).toObject();
    search.results.pickup = readOptional(results, kResultPickup);
    // Records are read only beside their level, as searchResultsToJson writes them; states without
    // a pickup in the file are ignored.
    if (search.results.pickup)
        search.results.pickupRecords = blockStatesFromJson(results.value(kResultPickupStates));
    search.results.dropOff = readOptional(results, kResultDropOff);
    if (search.results.dropOff)
        search.results.dropOffRecords = blockStatesFromJson(results.value(kResultDropOffStates));
    search.results.lastRampLevel = readOptional(results, kResultLastRampLevel);
    search.results.rampEnded = readBool(results, kResultRampEnded);
    search.results.lastBackLevel = readOptional(results, kResultLastBackLevel);
    search.results.backEnded = readBool(results, kResultBackEnded);
    return search;
}

Harmonic harmonicFromJson(const QJsonObject& object)
{
    Harmonic harmonic;
    harmonic.h = readInt(object, kOrder);
    for (OutputSignal signal : kAllOutputSignals)
        harmonic.setRms(signal, readRms(object, signal));
    return harmonic;
}

// A length of time: a finite number from 0 up, otherwise 0.
double readDuration(const QJsonObject& object, QLatin1String key)
{
    // Guards the delays and played lengths of steps: -0.5 and a missing key both give 0, and 0.25
    // passes unchanged.
    const double seconds = object.value(key).toDouble(0.0);
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// A description the file does not hold whole (an unknown type, a number missing or not finite)
// describes nothing: the step's values play as they are either way.
std::optional<Fault> faultFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // The type is looked up by the name faultTypeName wrote. A name it does not know ends the
    // reading here, and the step is left without a fault description.
    const std::optional<FaultType> type = faultTypeNamed(object.value(kFaultType).toString());
    if (!type)
        return std::nullopt;
    Fault fault;
    fault.type = *type;
    const std::pair<QLatin1String, double*> numbers[] = {
        {kFaultCurrent, &fault.current},         {kFaultAngle, &fault.angle},
        {kFaultVoltage, &fault.voltage},         {kFaultNominalVoltage, &fault.nominalVoltage},
        {kFaultLoadCurrent, &fault.loadCurrent}, {kFaultLoadAngle, &fault.loadAngle},
    };
    // The pairs point into the local fault, which is returned only after all six numbers have
    // passed. A failure halfway leaves no partly filled description behind.
    for (const auto& [key, field] : numbers) {
        const QJsonValue number = object.value(key);
        if (!number.isDouble() || !std::isfinite(number.toDouble()))
            return std::nullopt;
        *field = number.toDouble();
    }
    // Unlike the six numbers this flag may be missing, and it then counts as true, not as false as
    // readBool would have it.
    fault.residualOnI0 = object.value(kFaultResidualOnI0).toBool(true);
    return fault;
}

template <typename Assessed>
void readAssessment(const QJsonObject& object, Assessed& assessed)
{
    // An unknown or missing word matches no row, and the expectation keeps the value the object
    // was constructed with. The time and the tolerances are read either way and are 0 where the
    // file has none.
    const QString expected = object.value(kExpectedChange).toString();
    for (const ExpectedChangeName& entry : kExpectedChangeNames) {
        if (expected == QLatin1String(entry.name))
            assessed.expectedChange = entry.change;
    }
    assessed.expectedTime = object.value(kExpectedTime).toDouble(0.0);
    assessed.toleranceMinus = object.value(kToleranceMinus).toDouble(0.0);
    assessed.tolerancePlus = object.value(kTolerancePlus).toDouble(0.0);
    assessed.tolerancePercent = object.value(kTolerancePercent).toDouble(0.0);
}

// Builds the step from a default one, so each key may be missing. A phase goes through int before
// it is narrowed: 40000 wraps to -25536, while a number too large for int or with a fraction has
// already become 0 in readInt.
ManualStep stepFromJson(const QJsonObject& object)
{
    ManualStep step;
    step.used = readBool(object, kUsed);
    for (OutputSignal signal : kAllOutputSignals) {
        step.setRms(signal, readRms(object, signal));
        // Phases are held in 16 bits; a larger number wraps as it always has.
        step.setPhase(signal, static_cast<qint16>(readInt(object, phaseKey(signal))));
    }
    step.frequency = readFloat(object, kFrequency);
    step.isInterpolated = readBool(object, kIsInterpolated);
    step.timeout = readFloat(object, kTimeout);
    readBlockStates(object, step);
    const QJsonArray harmonics = object.value(kHarmonics).toArray();
    // Entries beyond kMaxHarmonics are dropped, and the rest are added in file order through
    // addHarmonic.
    const int count = std::min(harmonics.size(), kMaxHarmonics);
    for (int i = 0; i < count; ++i)
        step.addHarmonic(harmonicFromJson(harmonics.at(i).toObject()));
    readAssessment(object, step);
    step.endOnContact = object.value(kEndOnContact).toBool(false);
    step.triggerDelay = readDuration(object, kTriggerDelay);
    step.playedDuration = readDuration(object, kPlayedDuration);
    step.fault = faultFromJson(object.value(kFault));
    return step;
}

ComtradeSignal comtradeFromJson(const QJsonObject& object)
{
    ComtradeSignal signal;
    signal.fileName = readText(object, kFileName);
    for (OutputSignal output : kAllOutputSignals)
        signal.channel(output) = readText(object, QLatin1String(outputSignalInfo(output).comtradeKey));
    // A bound that is no number stays one, for the run to refuse by name, never read as 0.
    for (const auto& [key, bound] : {std::pair{kPlayFrom, &signal.playFrom}, std::pair{kPlayTo, &signal.playTo}}) {
        // The presence of the key is tested, not its type: an absent key leaves the bound unset,
        // while null or a string sets it to NaN. The NaN default is what keeps the two cases
        // apart.
        if (object.contains(key))
            *bound = object.value(key).toDouble(std::numeric_limits<double>::quiet_NaN());
    }
    readBlockStates(object, signal);
    readAssessment(object, signal);
    return signal;
}

TimeCharacteristic timeFromJson(const QJsonObject& object)
{
    TimeCharacteristic timed;
    timed.stage = TestObjectDocument::stageFromJson(object.value(kTimeStage).toObject());
    timed.faulted = signalNamesFromJson(object.value(kTimeFaulted));
    // The points are replaced only when the file holds an array. Without one the points of a newly
    // constructed test stay, while an empty array clears them. A point that is no number becomes 0
    // and keeps its place, so the results still line up.
    if (object.value(kTimePoints).isArray()) {
        timed.points.clear();
        for (const QJsonValue point : object.value(kTimePoints).toArray())
            timed.points.push_back(point.toDouble(0.0));
    }
    timed.pointsInAmperes = readBool(object, kTimePointsInAmperes);
    timed.prefaultSeconds = object.value(kSearchPrefaultTime).toDouble(0.0);
    timed.prefaultValue = object.value(kSearchPrefaultValue).toDouble(0.0);
    timed.frequency = readFloat(object, kFrequency);
    readBaseValues(object, timed.baseRms, timed.basePhase);
    // Results beyond the points are of no point; a file cut short of some leaves those unplayed.
    for (const QJsonValue value : object.value(kTimeResults).toArray()) {
        // The limit is the number of points, so the points must be read before this loop.
        if (int(timed.results.size()) >= timed.pointCount())
            break;
        const QJsonObject point = value.toObject();
        TimePointResult result;
        result.played = readBool(point, kTimePlayed);
        result.records = blockStatesFromJson(point.value(kBlockStates));
        result.playedSeconds = point.value(kPlayedDuration).toDouble(0.0);
        timed.results.push_back(result);
    }
    // Any results at all are padded to one per point: five points with three stored results give
    // five entries, the last two default ones. Without results the list stays empty, which keeps a
    // test that has not been run apart from one with unplayed points.
    if (!timed.results.empty())
        timed.results.resize(std::size_t(timed.pointCount()));
    return timed;
}

Test testFromJson(const QJsonObject& object)
{
    Test test(readText(object, kName));
    // The first matching key decides the kind of test, in this order: manual, search, time
    // characteristic, recording. A file holding several of them yields one test and the rest is
    // ignored. With none of them the test has just its name.
    if (object.contains(kSignalManual)) {
        for (const QJsonValue step : object.value(kSignalManual).toArray())
            test.addStep(stepFromJson(step.toObject()));
    } else if (object.value(kPickupSearch).isObject()) {
        test.setSearch(searchFromJson(object.value(kPickupSearch).toObject()));
    } else if (object.value(kTimeCharacteristic).isObject()) {
        test.setTimeCharacteristic(timeFromJson(object.value(kTimeCharacteristic).toObject()));
    } else if (object.contains(kSignalComtrade)) {
        test.setComtrade(comtradeFromJson(object.value(kSignalComtrade).toObject()));
    }
    // A step the test does not have is no mark; the run still counts as interrupted.
    if (test.type() != TestType::None && readBool(object, kInterrupted)) {
        // The mark must name a step that exists. With three manual steps 0 to 2 are accepted and 3
        // becomes -1; the other kinds count as one step, so only 0 is accepted. The steps must
        // have been added by now, since stepCount sets the limit.
        const int step = object.value(kInterruptedStep).toInt(-1);
        const int steps = test.type() == TestType::Manual ? test.stepCount() : 1;
        test.markInterrupted(step >= 0 && step < steps ? step : -1);
    }
    return test;
}

// A recording beside the project is also written relative to its folder; the key is left out
// for any other, so such a file stays as it was.
void keepRelativePath(QJsonObject& test, const QString& folder)
{
    // This is a copy of the nested object, so the changed copy has to be inserted into the test
    // again below; altering it alone would not reach the file.
    QJsonObject comtrade = test.value(kSignalComtrade).toObject();
    const QString relative = RecordingPath::relativeTo(folder, comtrade.value(kFileName).toString());
    if (relative.isEmpty())
        return;
    comtrade.insert(kRelativeFileName, relative);
    test.insert(kSignalComtrade, comtrade);
}

// Replaces the stored file name with the one RecordingPath::resolve picks from the project's
// folder, the stored name and the relative name. The relative name lives only in the JSON, which
// is why the object is passed along with the finished test. Tests without a recording are left
// alone.
void resolveRelativePath(Test& test, const QJsonObject& object, const QString& folder)
{
    ComtradeSignal* signal = test.comtrade();
    if (!signal)
        return;
    const QJsonObject comtrade = object.value(kSignalComtrade).toObject();
    signal->fileName = RecordingPath::resolve(folder, QString::fromUtf8(signal->fileName),
                                              comtrade.value(kRelativeFileName).toString())
                           .toUtf8();
}

} // namespace

namespace ProjectDocument {

QJsonObject toJson(const Project& project, const QString& folder)
{
    QJsonObject root;
    root.insert(kName, text(project.name));
    root.insert(kActiveTestIndex, project.activeTestIndex);
    root.insert(kUuid, project.uuid);
    root.insert(kSettings, settingsToJson(project.settings));
    QJsonArray tests;
    for (const Test& test : project.tests) {
        // testToJson knows nothing of the project's folder, so the relative path is added to its
        // result afterwards, before the object is copied into the array.
        QJsonObject object = testToJson(test);
        keepRelativePath(object, folder);
        tests.append(object);
    }
    root.insert(kTests, tests);
    // The key is absent when the project has no test object, and fromJson then leaves it unset.
    if (project.testObject)
        root.insert(kTestObject, TestObjectDocument::toJson(*project.testObject));
    return root;
}

// The results of a test whose file says how a run read them hold on that; the others are
// taken as read where the project is opened.
void stampReadResults(Test& test, const QJsonObject& object, const ProjectSettings& settings)
{
    // The debounce time is the mark that a run's basis was saved. Without a number here the
    // results are not stamped in this function, whatever else the file says.
    const QJsonValue debounce = object.value(kBlockStateIgnoreTime);
    if (!debounce.isDouble())
        return;
    ResultContext context;
    context.debounceSeconds = debounce.toDouble();
    if (test.type() == TestType::Comtrade) {
        const QJsonValue value = object.value(kSignalComtrade).toObject().value(kRecordingFiles);
        // A recording's results depend on its files as well, so a debounce time alone is not
        // enough: without the file stamp the test is left unstamped.
        if (!value.isObject())
            return;
        const QJsonObject files = value.toObject();
        RecordingStamp stamp;
        // A missing size becomes -1, which no real file has, and a missing modification time
        // becomes 0.
        stamp.configSize = qint64(files.value(kConfigSize).toDouble(-1));
        stamp.configModified = qint64(files.value(kConfigModified).toDouble());
        stamp.dataSize = qint64(files.value(kDataSize).toDouble(-1));
        stamp.dataModified = qint64(files.value(kDataModified).toDouble());
        // The callback ignores the file name it is given and answers with the stamp from the
        // project file, so the results are tied to the recording as it was at the run and not as
        // it is on disk now. It captures by value because the local stamp is gone once this block
        // ends.
        context.recordingStamp = [stamp](const QByteArray&) { return stamp; };
    }
    test.stampAllResults(settings, context);
}

Project fromJson(const QJsonObject& root, const QString& folder)
{
    Project project(readText(root, kName));
    project.activeTestIndex = readInt(root, kActiveTestIndex);
    project.uuid = root.value(kUuid).toString();
    // The settings must be read before the tests, because stampReadResults uses them for each test
    // in the loop.
    project.settings = settingsFromJson(root.value(kSettings).toObject());
    const QJsonArray tests = root.value(kTests).toArray();
    project.tests.reserve(static_cast<size_t>(tests.size()));
    for (const QJsonValue test : tests) {
        // The test is stored first and then completed in place through back(): its path is
        // resolved, then its results are stamped. Both steps need the JSON object again for keys
        // that testFromJson does not keep.
        project.tests.push_back(testFromJson(test.toObject()));
        resolveRelativePath(project.tests.back(), test.toObject(), folder);
        stampReadResults(project.tests.back(), test.toObject(), project.settings);
    }
    if (root.value(kTestObject).isObject())
        project.testObject = TestObjectDocument::fromJson(root.value(kTestObject).toObject());
    return project;
}

QByteArray toText(const Project& project, const QString& folder)
{
    return QJsonDocument(toJson(project, folder)).toJson(QJsonDocument::Indented);
}

// Prefers the readable indented form and falls back to the compact one only when the first is too
// long. With a limit of 1000 bytes, 1200 indented and 900 compact gives the compact text. If
// neither fits, the result is empty, which a caller must take as a failure and not as something to
// write.
QByteArray toStoredText(const Project& project, qint64 maxSize, const QString& folder)
{
    const QJsonDocument document(toJson(project, folder));
    QByteArray text = document.toJson(QJsonDocument::Indented);
    if (text.size() <= maxSize)
        return text;
    text = document.toJson(QJsonDocument::Compact);
    return text.size() <= maxSize ? text : QByteArray();
}

// Counts on the parsed tree, so an oversized file is turned away before any test or step is built
// from it. Both the steps of one test and their sum over all tests are limited; a count equal to
// its limit passes. Only manual steps are counted, as other tests have no step array.
bool withinLimits(const QJsonObject& root)
{
    const QJsonArray tests = root.value(kTests).toArray();
    if (tests.size() > kMaxTests)
        return false;
    qint64 steps = 0;
    for (const QJsonValue test : tests) {
        const qint64 count = test.toObject().value(kSignalManual).toArray().size();
        if (count > kMaxStepsPerTest)
            return false;
        steps += count;
    }
    return steps <= kMaxSteps;
}

// The project is assigned only after the syntax and the limits have passed, so on false the
// caller's project is as it was. Missing or mistyped values are no reason to refuse: they take the
// defaults of the readers, and the result is still true.
bool fromText(const QByteArray& text, Project& project, const QString& folder)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || document.isNull() || !withinLimits(document.object()))
        return false;
    project = fromJson(document.object(), folder);
    return true;
}

} // namespace ProjectDocument
