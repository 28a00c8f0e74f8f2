#include "model/project.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t kReservedSteps = 100;

template <typename T>
bool sameStates(const T& a, const T& b)
{
    if (a.blockStatesCount != b.blockStatesCount)
        return false;
    return std::equal(a.blockStates, a.blockStates + std::clamp(a.blockStatesCount, 0, kMaxBlockStates),
                      b.blockStates);
}

// Whole amperes and volts: the fraction is dropped, and values a 32-bit field cannot hold (or
// that are not numbers) saturate instead of being undefined.
qint32 wholeValue(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

template <typename T>
bool appendState(T& owner, const BlockState& state)
{
    if (owner.blockStatesCount < 0 || owner.blockStatesCount >= kMaxBlockStates)
        return false;
    owner.blockStates[owner.blockStatesCount++] = state;
    return true;
}

} // namespace

// --- ProjectSettings ---

float ProjectSettings::coefficient(OutputSignal signal) const
{
    switch (signal) {
    case OutputSignal::CurrentA: return multPhaseCurrentA;
    case OutputSignal::CurrentB: return multPhaseCurrentB;
    case OutputSignal::CurrentC: return multPhaseCurrentC;
    case OutputSignal::CurrentNull: return multNullCurrent;
    case OutputSignal::VoltageA: return multPhaseVoltageA;
    case OutputSignal::VoltageB: return multPhaseVoltageB;
    case OutputSignal::VoltageC: return multPhaseVoltageC;
    case OutputSignal::VoltageR: return multPhaseVoltageR;
    case OutputSignal::VoltageS: return multPhaseVoltageS;
    case OutputSignal::VoltageT: return multPhaseVoltageT;
    }
    return 0.0f;
}

void ProjectSettings::setCoefficient(OutputSignal signal, float value)
{
    switch (signal) {
    case OutputSignal::CurrentA: multPhaseCurrentA = value; break;
    case OutputSignal::CurrentB: multPhaseCurrentB = value; break;
    case OutputSignal::CurrentC: multPhaseCurrentC = value; break;
    case OutputSignal::CurrentNull: multNullCurrent = value; break;
    case OutputSignal::VoltageA: multPhaseVoltageA = value; break;
    case OutputSignal::VoltageB: multPhaseVoltageB = value; break;
    case OutputSignal::VoltageC: multPhaseVoltageC = value; break;
    case OutputSignal::VoltageR: multPhaseVoltageR = value; break;
    case OutputSignal::VoltageS: multPhaseVoltageS = value; break;
    case OutputSignal::VoltageT: multPhaseVoltageT = value; break;
    }
}

bool ProjectSettings::outDiv(OutputSignal signal) const
{
    switch (signal) {
    case OutputSignal::CurrentA: return currentAOutDiv;
    case OutputSignal::CurrentB: return currentBOutDiv;
    case OutputSignal::CurrentC: return currentCOutDiv;
    case OutputSignal::CurrentNull: return currentNullOutDiv;
    case OutputSignal::VoltageA: return voltageAOutDiv;
    case OutputSignal::VoltageB: return voltageBOutDiv;
    case OutputSignal::VoltageC: return voltageCOutDiv;
    case OutputSignal::VoltageR: return voltageROutDiv;
    case OutputSignal::VoltageS: return voltageSOutDiv;
    case OutputSignal::VoltageT: return voltageTOutDiv;
    }
    return false;
}

void ProjectSettings::setOutDiv(OutputSignal signal, bool value)
{
    switch (signal) {
    case OutputSignal::CurrentA: currentAOutDiv = value; break;
    case OutputSignal::CurrentB: currentBOutDiv = value; break;
    case OutputSignal::CurrentC: currentCOutDiv = value; break;
    case OutputSignal::CurrentNull: currentNullOutDiv = value; break;
    case OutputSignal::VoltageA: voltageAOutDiv = value; break;
    case OutputSignal::VoltageB: voltageBOutDiv = value; break;
    case OutputSignal::VoltageC: voltageCOutDiv = value; break;
    case OutputSignal::VoltageR: voltageROutDiv = value; break;
    case OutputSignal::VoltageS: voltageSOutDiv = value; break;
    case OutputSignal::VoltageT: voltageTOutDiv = value; break;
    }
}

qint32 ProjectSettings::sensorType(OutputSignal signal) const
{
    switch (outputSignalInfo(signal).sensorGroup) {
    case SensorGroup::PhaseCurrent: return sensorTypePhaseCurrent;
    case SensorGroup::PhaseVoltage: return sensorTypePhaseVoltage;
    case SensorGroup::NullCurrent: return sensorTypeNullCurrent;
    }
    return 0;
}

bool ProjectSettings::differentiates(OutputSignal signal) const
{
    // Code 1 means a differentiating sensor in both groups.
    return sensorType(signal) == RogowskiDifferentiating;
}

bool ProjectSettings::inverts(OutputSignal signal) const
{
    return signal == OutputSignal::CurrentNull && sensorTypeNullCurrent == CtPhaseInverted;
}

bool ProjectSettings::operator==(const ProjectSettings& o) const
{
    for (OutputSignal s : kAllOutputSignals) {
        if (coefficient(s) != o.coefficient(s) || outDiv(s) != o.outDiv(s))
            return false;
    }
    return sensorTypePhaseCurrent == o.sensorTypePhaseCurrent
        && sensorTypePhaseVoltage == o.sensorTypePhaseVoltage
        && sensorTypeNullCurrent == o.sensorTypeNullCurrent
        && currGroupCheckIndex == o.currGroupCheckIndex
        && voltGroupCheckIndex == o.voltGroupCheckIndex;
}

// --- Harmonic ---

double Harmonic::rms(OutputSignal signal) const
{
    switch (signal) {
    case OutputSignal::CurrentA: return currentARms;
    case OutputSignal::CurrentB: return currentBRms;
    case OutputSignal::CurrentC: return currentCRms;
    case OutputSignal::CurrentNull: return currentNullRms;
    case OutputSignal::VoltageA: return voltageARms;
    case OutputSignal::VoltageB: return voltageBRms;
    case OutputSignal::VoltageC: return voltageCRms;
    case OutputSignal::VoltageR: return voltageRRms;
    case OutputSignal::VoltageS: return voltageSRms;
    case OutputSignal::VoltageT: return voltageTRms;
    }
    return 0.0;
}

void Harmonic::setRms(OutputSignal signal, double value)
{
    const qint32 whole = wholeValue(value);
    switch (signal) {
    case OutputSignal::CurrentA: currentARms = whole; break;
    case OutputSignal::CurrentB: currentBRms = whole; break;
    case OutputSignal::CurrentC: currentCRms = whole; break;
    case OutputSignal::CurrentNull: currentNullRms = static_cast<float>(value); break;
    case OutputSignal::VoltageA: voltageARms = whole; break;
    case OutputSignal::VoltageB: voltageBRms = whole; break;
    case OutputSignal::VoltageC: voltageCRms = whole; break;
    case OutputSignal::VoltageR: voltageRRms = whole; break;
    case OutputSignal::VoltageS: voltageSRms = whole; break;
    case OutputSignal::VoltageT: voltageTRms = whole; break;
    }
}

bool Harmonic::operator==(const Harmonic& o) const
{
    for (OutputSignal s : kAllOutputSignals) {
        if (rms(s) != o.rms(s))
            return false;
    }
    return h == o.h;
}

// --- ManualStep ---

double ManualStep::rms(OutputSignal signal) const
{
    switch (signal) {
    case OutputSignal::CurrentA: return currentARms;
    case OutputSignal::CurrentB: return currentBRms;
    case OutputSignal::CurrentC: return currentCRms;
    case OutputSignal::CurrentNull: return currentNullRms;
    case OutputSignal::VoltageA: return voltageARms;
    case OutputSignal::VoltageB: return voltageBRms;
    case OutputSignal::VoltageC: return voltageCRms;
    case OutputSignal::VoltageR: return voltageRRms;
    case OutputSignal::VoltageS: return voltageSRms;
    case OutputSignal::VoltageT: return voltageTRms;
    }
    return 0.0;
}

void ManualStep::setRms(OutputSignal signal, double value)
{
    const qint32 whole = wholeValue(value);
    switch (signal) {
    case OutputSignal::CurrentA: currentARms = whole; break;
    case OutputSignal::CurrentB: currentBRms = whole; break;
    case OutputSignal::CurrentC: currentCRms = whole; break;
    case OutputSignal::CurrentNull: currentNullRms = static_cast<float>(value); break;
    case OutputSignal::VoltageA: voltageARms = whole; break;
    case OutputSignal::VoltageB: voltageBRms = whole; break;
    case OutputSignal::VoltageC: voltageCRms = whole; break;
    case OutputSignal::VoltageR: voltageRRms = whole; break;
    case OutputSignal::VoltageS: voltageSRms = whole; break;
    case OutputSignal::VoltageT: voltageTRms = whole; break;
    }
}

qint16 ManualStep::phase(OutputSignal signal) const
{
    switch (signal) {
    case OutputSignal::CurrentA: return currentAPhase;
    case OutputSignal::CurrentB: return currentBPhase;
    case OutputSignal::CurrentC: return currentCPhase;
    case OutputSignal::CurrentNull: return currentNullPhase;
    case OutputSignal::VoltageA: return voltageAPhase;
    case OutputSignal::VoltageB: return voltageBPhase;
    case OutputSignal::VoltageC: return voltageCPhase;
    case OutputSignal::VoltageR: return voltageRPhase;
    case OutputSignal::VoltageS: return voltageSPhase;
    case OutputSignal::VoltageT: return voltageTPhase;
    }
    return 0;
}

void ManualStep::setPhase(OutputSignal signal, qint16 degrees)
{
    switch (signal) {
    case OutputSignal::CurrentA: currentAPhase = degrees; break;
    case OutputSignal::CurrentB: currentBPhase = degrees; break;
    case OutputSignal::CurrentC: currentCPhase = degrees; break;
    case OutputSignal::CurrentNull: currentNullPhase = degrees; break;
    case OutputSignal::VoltageA: voltageAPhase = degrees; break;
    case OutputSignal::VoltageB: voltageBPhase = degrees; break;
    case OutputSignal::VoltageC: voltageCPhase = degrees; break;
    case OutputSignal::VoltageR: voltageRPhase = degrees; break;
    case OutputSignal::VoltageS: voltageSPhase = degrees; break;
    case OutputSignal::VoltageT: voltageTPhase = degrees; break;
    }
}

bool ManualStep::addHarmonic(const Harmonic& harmonic)
{
    if (harmonicsCount < 0 || harmonicsCount >= kMaxHarmonics)
        return false;
    harmonics[harmonicsCount++] = harmonic;
    return true;
}

bool ManualStep::addBlockState(const BlockState& state)
{
    return appendState(*this, state);
}

bool ManualStep::operator==(const ManualStep& o) const
{
    for (OutputSignal s : kAllOutputSignals) {
        if (rms(s) != o.rms(s) || phase(s) != o.phase(s))
            return false;
    }
    if (used != o.used || timeout != o.timeout || frequency != o.frequency
        || isInterpolated != o.isInterpolated || harmonicsCount != o.harmonicsCount)
        return false;
    const int valid = std::clamp(harmonicsCount, 0, kMaxHarmonics);
    return std::equal(harmonics, harmonics + valid, o.harmonics) && sameStates(*this, o);
}

// --- ComtradeSignal ---

bool ComtradeSignal::addBlockState(const BlockState& state)
{
    return appendState(*this, state);
}

bool ComtradeSignal::operator==(const ComtradeSignal& o) const
{
    return fileName == o.fileName && std::equal(channels, channels + kOutputSignalCount, o.channels)
        && sameStates(*this, o);
}

// --- Test ---

Test::Test(const QByteArray& testName) : name(testName)
{
    reserveSteps();
}

void Test::reserveSteps()
{
    mSignalManual.reserve(kReservedSteps);
}

quint16 Test::stepCount() const
{
    return mType == TestType::Manual ? static_cast<quint16>(mSignalManual.size()) : 0;
}

ManualStep* Test::step(quint16 index)
{
    if (mType != TestType::Manual || index >= mSignalManual.size())
        return nullptr;
    return &mSignalManual[index];
}

const ManualStep* Test::step(quint16 index) const
{
    return const_cast<Test*>(this)->step(index);
}

bool Test::addStep()
{
    return addStep(ManualStep());
}

bool Test::addStep(const ManualStep& step)
{
    if (mType == TestType::Comtrade)
        return false;
    if (mType == TestType::None) {
        mType = TestType::Manual;
        reserveSteps();
    }
    mSignalManual.push_back(step);
    return true;
}

void Test::removeStep(quint16 index)
{
    if (mType != TestType::Manual)
        return;
    if (index < mSignalManual.size())
        mSignalManual.erase(mSignalManual.begin() + index);
    if (mSignalManual.empty())
        mType = TestType::None;
}

void Test::clearManual()
{
    if (mType != TestType::Manual)
        return;
    mSignalManual.clear();
    mType = TestType::None;
}

bool Test::makeComtrade()
{
    if (mType == TestType::Manual)
        return false;
    mType = TestType::Comtrade;
    return true;
}

bool Test::setComtrade(const ComtradeSignal& signal)
{
    if (mType == TestType::Manual)
        return false;
    mType = TestType::Comtrade;
    mSignalComtrade = signal;
    return true;
}

ComtradeSignal* Test::comtrade()
{
    return mType == TestType::Comtrade ? &mSignalComtrade : nullptr;
}

const ComtradeSignal* Test::comtrade() const
{
    return mType == TestType::Comtrade ? &mSignalComtrade : nullptr;
}

void Test::clearComtrade()
{
    if (mType == TestType::Comtrade)
        mType = TestType::None;
}

bool Test::operator==(const Test& o) const
{
    if (name != o.name || mType != o.mType)
        return false;
    switch (mType) {
    case TestType::Manual: return mSignalManual == o.mSignalManual;
    case TestType::Comtrade: return mSignalComtrade == o.mSignalComtrade;
    case TestType::None: return true;
    }
    return true;
}

// --- Project ---

Project::Project(const QByteArray& projectName)
    : name(projectName), uuid(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Test* Project::activeTest()
{
    if (activeTestIndex < 0 || activeTestIndex >= static_cast<qint32>(tests.size()))
        return nullptr;
    return &tests[static_cast<size_t>(activeTestIndex)];
}

const Test* Project::activeTest() const
{
    return const_cast<Project*>(this)->activeTest();
}

bool Project::operator==(const Project& o) const
{
    return name == o.name && settings == o.settings && tests == o.tests
        && activeTestIndex == o.activeTestIndex && uuid == o.uuid;
}
