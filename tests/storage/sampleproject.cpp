/*
 * Builds sample projects in memory, with values set field by field so that one stored under
 * another's name can be noticed. richStep() fills a step up to the limits for harmonics and block
 * states, and full() puts it into a project with sparser steps, a COMTRADE test and a test without
 * a signal. csvDigits() is separate and is about numbers with many digits.
 */
#include "tests/storage/sampleproject.h"

namespace SampleProject {

ManualStep richStep()
{
    ManualStep step;
    step.used = false;
    step.timeout = 2.7f;
    step.frequency = 49.9f;
    step.isInterpolated = true;
    int n = 0;
    for (OutputSignal signal : kAllOutputSignals) {
        ++n;
        // The values follow the position in kAllOutputSignals, from 107 and 207 upwards, except
        // for the small fractional null current. The phases alternate in sign: −30, 60, −90.
        step.setRms(signal, signal == OutputSignal::CurrentNull ? 0.45 : 100 * n + 7);
        step.setPhase(signal, static_cast<qint16>(n % 2 ? -30 * n : 30 * n));
    }
    for (int h = 0; h < kMaxHarmonics; ++h) {
        Harmonic harmonic;
        harmonic.h = h + 2;
        // Counts the outputs other than the null current, since ++m runs in that branch alone. The
        // first harmonic gets 1, 2, 3 and the second 11, 12, 13.
        int m = 0;
        for (OutputSignal signal : kAllOutputSignals)
            harmonic.setRms(signal, signal == OutputSignal::CurrentNull ? 0.1 * (h + 1) : h * 10 + ++m);
        step.addHarmonic(harmonic);
    }
    for (int i = 0; i < kMaxBlockStates; ++i)
        step.addBlockState(BlockState{0.013f * static_cast<float>(i), i % 2 == 0});
    return step;
}

Project full()
{
    Project project(QByteArray("Проект «подстанция» №1"));
    // The COMTRADE test, the second one added below.
    project.activeTestIndex = 1;
    ProjectSettings& s = project.settings;
    s.multPhaseCurrentA = 0.45f;
    s.multPhaseCurrentB = 0.46f;
    s.multPhaseCurrentC = 0.47f;
    s.multPhaseVoltageA = 0.0226f;
    s.multPhaseVoltageB = 0.0227f;
    s.multPhaseVoltageC = 0.0228f;
    s.multPhaseVoltageR = 0.0229f;
    s.multPhaseVoltageS = 0.0231f;
    s.multPhaseVoltageT = 0.0232f;
    s.multNullCurrent = 6.67f;
    s.sensorTypePhaseCurrent = CtPlain;
    s.sensorTypePhaseVoltage = CrDifferentiating;
    s.sensorTypeNullCurrent = CtPhaseInverted;
    // Flips each divider from its default, so one that is not stored shows after loading.
    for (OutputSignal signal : kAllOutputSignals)
        s.setOutDiv(signal, !s.outDiv(signal));
    s.currGroupCheckIndex = 2;
    s.voltGroupCheckIndex = 2;

    Test manual(QByteArray("Ручной тест"));
    manual.addStep(richStep());
    ManualStep second;
    second.currentNullRms = 0.25f;
    // Negative and far beyond a full turn, to be kept as it is.
    second.currentAPhase = -25536;
    Harmonic third;
    third.h = 3;
    third.voltageTRms = 1500;
    second.addHarmonic(third);
    manual.addStep(second);
    manual.addStep();
    project.tests.push_back(manual);

    ComtradeSignal signal;
    signal.fileName = QByteArray("/записи/авария 1.cfg");
    int n = 0;
    for (OutputSignal output : kAllOutputSignals)
        signal.channel(output) = QByteArray("Канал ") + QByteArray::number(++n);
    for (int i = 0; i < 5; ++i)
        signal.addBlockState(BlockState{0.1f * static_cast<float>(i), i % 2 == 1});
    Test comtrade(QByteArray("COMTRADE"));
    comtrade.setComtrade(signal);
    project.tests.push_back(comtrade);

    project.tests.push_back(Test(QByteArray("Пустой")));
    return project;
}

Project csvDigits()
{
    Project project(QByteArray("Подстанция 5"));
    // Six significant digits here and in the fractions below, so rounding to fewer changes the
    // value.
    project.settings.multPhaseCurrentA = 0.451234f;
    project.settings.multPhaseVoltageA = 0.0225678f;
    project.settings.multNullCurrent = 6.66667f;

    ManualStep step;
    step.timeout = 2.34567f;
    step.frequency = 49.875f;
    step.currentARms = 12345;
    step.currentBRms = 2000;
    step.currentBPhase = -120;
    step.currentCPhase = 120;
    step.voltageARms = 123456;
    step.voltageBRms = 10500;
    step.voltageBPhase = -120;
    step.voltageCRms = 57735;
    step.voltageCPhase = 120;
    step.voltageTRms = 999999;
    step.voltageTPhase = 30;
    step.currentNullRms = 12.3456f;
    step.currentNullPhase = 90;
    Harmonic third;
    third.h = 3;
    // About 5% of the step's 12345; the voltage below is the same share of 123456.
    third.currentARms = 617;
    third.voltageARms = 6173;
    third.currentNullRms = 0.123457f;
    step.addHarmonic(third);
    step.addBlockState({0.0f, false});
    // Four decimals, so rounding to milliseconds shows: 0.0126 becomes 0.013 and 2.9996 becomes
    // 3.000.
    step.addBlockState({0.0126f, true});
    step.addBlockState({0.1234f, false});
    step.addBlockState({2.9996f, true});

    Test manual(QByteArray("Ступень 2"));
    manual.addStep(step);
    manual.addStep();

    ComtradeSignal signal;
    signal.fileName = QByteArray("record.cfg");
    signal.addBlockState({0.0f, false});
    Test comtrade(QByteArray("Запись"));
    comtrade.setComtrade(signal);

    // The COMTRADE test comes first here, so the manual one has index 1.
    project.tests = {comtrade, manual, Test(QByteArray("Пустой"))};
    return project;
}

} // namespace SampleProject
