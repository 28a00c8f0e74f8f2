#pragma once

// A project whose results depend on different things, and the changes of those things, each
// with the results it leaves as worked out by hand from what a step plays (docs/developers.md,
// "From a step to DAC words to contact times"): tests/model/tst_resultbasis drives the model's
// rule with them, tests/ui/tst_edithistory the undo of the edits among them.
//
// Test 0, "Ступени", four steps of 1 s at 50 Hz, each with two records:
//   0: IA 100 A, stepped;
//   1: IA 300 A, smooth: it ramps from step 0;
//   2: IA 500 A, expects a trip and ends on the contact 0.1 s after it;
//   3: UA 10 kV, stepped: it begins where the contact ended step 2.
// Test 1, "Запись", a COMTRADE recording of two files with IA and 3I0 chosen, one record list.
// Results are named by a text of five marks, steps 0 to 3 and the recording: "+" kept, "-" gone.

#include "model/project.h"
#include "model/resultbasis.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace ResultChanges {

constexpr int kResults = 5;
// The time of each result's second record, chosen so that its text ("0.248") shows nowhere else.
constexpr float kTimes[kResults] = {0.137f, 0.248f, 0.359f, 0.461f, 0.572f};

enum class Change {
    SameValueAgain,
    StepBeforeSmoothStep,
    SmoothStepAfterIt,
    StepAfterContactEnd,
    DelayAfterContact,
    FirstStepDuration,
    FirstStepWholeCycles,
    Assessment,
    CoefficientOfIA,
    CoefficientOfUA,
    CoefficientOfUB,
    SensorTypeOfVoltages,
    OutputOfIA,
    Inversion,
    ChannelChoice,
    // Not edits of the project: what the results are read against.
    Debounce,
    RecordingRewritten,
    RecordingTouched,
};

struct Bench {
    QTemporaryDir dir;
    QString config;
    QString data;
    Project project;
    ResultContext context;

    Bench()
        : config(dir.filePath(QStringLiteral("rec.cfg"))), data(dir.filePath(QStringLiteral("rec.dat")))
    {
        write(config, "cfg");
        write(data, "0123456789");
        context.debounceSeconds = 0.03;
        const QString dataPath = data;
        context.recordingStamp = [dataPath](const QByteArray& configFileName) {
            return RecordingStamp::ofFiles(QString::fromUtf8(configFileName), dataPath);
        };

        Test steps("Ступени");
        for (int i = 0; i < 4; ++i) {
            ManualStep step;
            step.addBlockState({0.0f, false});
            step.addBlockState({kTimes[i], true});
            steps.addStep(step);
        }
        steps.step(0)->currentARms = 100;
        steps.step(1)->currentARms = 300;
        steps.step(1)->isInterpolated = true;
        ManualStep& ending = *steps.step(2);
        ending.currentARms = 500;
        ending.expectedChange = ExpectedChange::Trip;
        ending.endOnContact = true;
        ending.triggerDelay = 0.1;
        ending.playedDuration = 0.459;
        steps.step(3)->voltageARms = 10000;

        Test recording("Запись");
        ComtradeSignal signal;
        signal.fileName = config.toUtf8();
        signal.channel(OutputSignal::CurrentA) = "IA";
        signal.channel(OutputSignal::CurrentNull) = "3I0";
        signal.addBlockState({0.0f, false});
        signal.addBlockState({kTimes[4], true});
        recording.setComtrade(signal);

        project.tests = {steps, recording};
        project.activeTestIndex = 0;
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    ManualStep& step(int index) { return *project.tests[0].step(quint16(index)); }

    void apply(Change change)
    {
        ProjectSettings& settings = project.settings;
        switch (change) {
        case Change::SameValueAgain: step(0).currentARms = 100; break;
        case Change::StepBeforeSmoothStep: step(0).currentARms = 150; break;
        case Change::SmoothStepAfterIt: step(1).currentARms = 350; break;
        case Change::StepAfterContactEnd: step(3).voltageARms = 11000; break;
        case Change::DelayAfterContact: step(2).triggerDelay = 0.2; break;
        case Change::FirstStepDuration: step(0).timeout = 1.005f; break;
        case Change::FirstStepWholeCycles: step(0).timeout = 2.0f; break;
        case Change::Assessment: step(2).expectedTime = 0.3; break;
        case Change::CoefficientOfIA: settings.setCoefficient(OutputSignal::CurrentA, 0.5f); break;
        case Change::CoefficientOfUA: settings.setCoefficient(OutputSignal::VoltageA, 0.03f); break;
        case Change::CoefficientOfUB: settings.setCoefficient(OutputSignal::VoltageB, 0.03f); break;
        case Change::SensorTypeOfVoltages: settings.sensorTypePhaseVoltage = RogowskiDifferentiating; break;
        case Change::OutputOfIA: settings.setOutDiv(OutputSignal::CurrentA, true); break;
        case Change::Inversion: settings.sensorTypeNullCurrent = CtPhaseInverted; break;
        case Change::ChannelChoice: project.tests[1].comtrade()->channel(OutputSignal::CurrentA) = "IB"; break;
        case Change::Debounce: context.debounceSeconds = 0.05; break;
        case Change::RecordingRewritten: write(data, "0123456789ABCDEF"); break;
        case Change::RecordingTouched: {
            QFile file(data);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
            break;
        }
        }
    }

    // "+" for each result that is there, "-" for each that is not.
    QString marks() const
    {
        QString text;
        const Test& steps = project.tests[0];
        for (quint16 i = 0; i < 4; ++i)
            text += steps.step(i)->blockStatesCount > 0 ? QLatin1Char('+') : QLatin1Char('-');
        text += project.tests[1].comtrade()->blockStatesCount > 0 ? QLatin1Char('+') : QLatin1Char('-');
        return text;
    }
};

inline void addEditRows()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("kept");
    QTest::newRow("the same value typed again") << Change::SameValueAgain << "+++++";
    QTest::newRow("the step before a smooth step") << Change::StepBeforeSmoothStep << "--+++";
    QTest::newRow("the smooth step after it: the next, which follows it, and the one after the contact end")
        << Change::SmoothStepAfterIt << "+---+";
    QTest::newRow("the step after the contact end") << Change::StepAfterContactEnd << "+++-+";
    QTest::newRow("the delay after the contact") << Change::DelayAfterContact << "++--+";
    // 1.005 s at 50 Hz is a quarter of a cycle more: every later step begins at another phase.
    QTest::newRow("the first step's duration: the oscillators of every later step")
        << Change::FirstStepDuration << "----+";
    // 2 s is 50 cycles more: only the step that follows it sees the change.
    QTest::newRow("the first step's duration by whole cycles") << Change::FirstStepWholeCycles << "--+++";
    QTest::newRow("an expected time") << Change::Assessment << "+++++";
    QTest::newRow("the IA coefficient") << Change::CoefficientOfIA << "-----";
    QTest::newRow("the UA coefficient") << Change::CoefficientOfUA << "+++-+";
    QTest::newRow("the coefficient of UB, which nothing plays") << Change::CoefficientOfUB << "+++++";
    QTest::newRow("the voltage sensor type") << Change::SensorTypeOfVoltages << "+++-+";
    QTest::newRow("IA's output 1:10") << Change::OutputOfIA << "-----";
    QTest::newRow("the inversion of 3I0, which only the recording plays") << Change::Inversion << "++++-";
    QTest::newRow("the channel chosen for IA") << Change::ChannelChoice << "++++-";
}

inline void addReadingRows()
{
    QTest::newRow("the debounce time") << Change::Debounce << "-----";
    QTest::newRow("the recording's data file rewritten") << Change::RecordingRewritten << "++++-";
    QTest::newRow("the recording's data file with a later time, same size") << Change::RecordingTouched << "++++-";
}

} // namespace ResultChanges

Q_DECLARE_METATYPE(ResultChanges::Change)
