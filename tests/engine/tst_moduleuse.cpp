// Which outputs a test uses, and the message that refuses its run when they belong to a slave
// module the crate does not give.

#include "engine/moduleuse.h"

#include <QtTest>

// Builds small tests of three kinds (manual steps, a COMTRADE recording, a pickup search) and asks
// ModuleUse which output names each one needs from the slave and from the master. One table drives
// both lists and also checks that a refusal text appears exactly when the slave list has names. A
// second table fixes the wording of that refusal for the different ways a slave can be absent.
// Whole Test values travel from the data functions to the test functions as QtTest columns, which
// is why the type is declared to the meta-type system here.
Q_DECLARE_METATYPE(Test)

namespace {

Test manual(const std::vector<ManualStep>& steps)
{
    Test test(QByteArray("t"));
    for (const ManualStep& step : steps)
        test.addStep(step);
    return test;
}

// IA is set first and the given signal second, so the order matters: step(CurrentA, 0) ends with
// IA at 0, while step(VoltageR, 57) keeps IA at 1000 beside UR. That is why IA appears on the
// master side of most rows.
ManualStep step(OutputSignal signal, double rms)
{
    ManualStep s;
    s.setRms(OutputSignal::CurrentA, 1000);
    s.setRms(signal, rms);
    return s;
}

// Adds position + 1 harmonics and gives only the last a value, so position is an index into the
// list and not the harmonic's order. Position 4 adds h = 2 to 6 with the 10 on h = 6, the fifth
// entry; position 5 puts it on h = 7, the sixth.
ManualStep withHarmonic(OutputSignal signal, int position)
{
    ManualStep s = step(OutputSignal::CurrentA, 1000);
    for (int k = 0; k <= position; ++k) {
        Harmonic harmonic;
        harmonic.h = 2 + k;
        if (k == position)
            harmonic.setRms(signal, 10);
        s.addHarmonic(harmonic);
    }
    return s;
}

Test comtrade(OutputSignal signal, const QByteArray& channel)
{
    ComtradeSignal recording;
    recording.fileName = "rec.cfg";
    recording.channel(OutputSignal::CurrentA) = "IA";
    recording.channel(signal) = channel;
    Test test(QByteArray("c"));
    test.setComtrade(recording);
    return test;
}

// No IA is added here, unlike in the other helpers, and the default base value of 0 leaves no
// output held. A search ramping only slave outputs therefore expects an empty master list.
Test search(std::vector<OutputSignal> ramped, OutputSignal base = OutputSignal::CurrentA, double baseRms = 0.0)
{
    PickupSearch values;
    values.ramped = std::move(ramped);
    values.start = 50000;
    values.end = 40000;
    values.stepSize = 1000;
    values.baseRms[std::size_t(signalIndex(base))] = baseRms;
    Test test(QByteArray("s"));
    test.setSearch(values);
    return test;
}

} // namespace

class TestModuleUse : public QObject {
    Q_OBJECT

private slots:
    void slaveOutputsUsed_data();
    void slaveOutputsUsed();
    void refusal_data();
    void refusal();
};

void TestModuleUse::slaveOutputsUsed_data()
{
    QTest::addColumn<Test>("test");
    QTest::addColumn<QStringList>("slave");
    QTest::addColumn<QStringList>("master");

    const QStringList none;
    const QStringList ia{"IA"};
    QTest::newRow("master outputs only") << manual({step(OutputSignal::VoltageA, 57)}) << none << QStringList{"IA", "UA"};
    // IA is 0 in the first step and 1000 in the second, so both expected names come from the
    // second step: uses are gathered over the steps, not read from the first.
    QTest::newRow("UR in the second step") << manual({step(OutputSignal::CurrentA, 0), step(OutputSignal::VoltageR, 57)})
                                           << QStringList{"UR"} << ia;
    QTest::newRow("a volt on UT is a use") << manual({step(OutputSignal::VoltageT, 1)}) << QStringList{"UT"} << ia;
    ManualStep all = step(OutputSignal::VoltageR, 57);
    all.setRms(OutputSignal::VoltageS, 57);
    all.setRms(OutputSignal::VoltageT, 57);
    QTest::newRow("all three, in processing order") << manual({all}) << QStringList{"UR", "US", "UT"} << ia;
    // The row puts a used IA step before this one. IA must stay in the master list while UR
    // vanishes, which shows that one step is skipped and not the whole test.
    ManualStep unused = step(OutputSignal::VoltageR, 57);
    unused.used = false;
    QTest::newRow("a step that is not used plays nothing") << manual({step(OutputSignal::CurrentA, 1000), unused})
                                                           << none << ia;
    // 10 µs is less than one sample at 48 kHz.
    ManualStep instant = step(OutputSignal::VoltageS, 57);
    // 0.00001 s × 48000 = 0.48 of a sample. IA at 1000 goes with the step, so both lists are
    // empty.
    instant.timeout = 0.00001f;
    QTest::newRow("a step shorter than a sample plays nothing") << manual({instant}) << none << none;
    // A step at 0 Hz plays 0 V, but the value was typed for the output: it still counts.
    ManualStep still = step(OutputSignal::VoltageS, 57);
    still.frequency = 0.0f;
    QTest::newRow("a value at 0 Hz") << manual({still}) << QStringList{"US"} << ia;
    QTest::newRow("the fifth harmonic plays") << manual({withHarmonic(OutputSignal::VoltageR, 4)})
                                              << QStringList{"UR"} << ia;
    QTest::newRow("the sixth harmonic does not") << manual({withHarmonic(OutputSignal::VoltageR, 5)}) << none << ia;
    QTest::newRow("COMTRADE channel for UT") << comtrade(OutputSignal::VoltageT, "Ut") << QStringList{"UT"} << ia;
    QTest::newRow("COMTRADE without a slave channel") << comtrade(OutputSignal::VoltageB, "Ub") << none
                                                      << QStringList{"IA", "UB"};
    QTest::newRow("no signal yet") << Test(QByteArray("n")) << none << none;
    QTest::newRow("a search ramping UR, US, UT")
        << search({OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT}) << QStringList{"UR", "US", "UT"} << none;
    // UT is not ramped, but its base value of 57 is held while UA moves, so the search needs the
    // slave all the same.
    QTest::newRow("a search on the master with UT held by its base")
        << search({OutputSignal::VoltageA}, OutputSignal::VoltageT, 57) << QStringList{"UT"} << QStringList{"UA"};
}

void TestModuleUse::slaveOutputsUsed()
{
    QFETCH(Test, test);
    QFETCH(QStringList, slave);
    QFETCH(QStringList, master);
    QCOMPARE(ModuleUse::outputsUsed(test, Module::Slave), slave);
    QCOMPARE(ModuleUse::outputsUsed(test, Module::Master), master);
    // The default SlaveAbsence is enough here because only the presence of a message is compared;
    // its wording is checked in refusal().
    QCOMPARE(ModuleUse::missingSlave(test, ModuleUse::SlaveAbsence()).isEmpty(), slave.isEmpty());
}

// Slot and version together choose the reason. Slot 0 with version -1 means no second module, a
// slot with version -1 a module that did not open, and a slot with a real version one that is too
// old, such as 23 where 24 is needed. One output takes the singular noun and several take the
// plural.
void TestModuleUse::refusal_data()
{
    QTest::addColumn<Test>("test");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("message");

    ManualStep three = step(OutputSignal::VoltageR, 57);
    three.setRms(OutputSignal::VoltageS, 57);
    three.setRms(OutputSignal::VoltageT, 57);
    QTest::newRow("no second module") << manual({three}) << 0 << -1
                                      << "Тест использует выходы UR, US, UT дополнительного модуля VMK70, а в крейте его нет";
    QTest::newRow("did not open") << manual({step(OutputSignal::VoltageR, 57)}) << 2 << -1
                                  << "Тест использует выход UR дополнительного модуля VMK70, а модуль в слоте 2 не открылся";
    QTest::newRow("version too low") << comtrade(OutputSignal::VoltageS, "Us") << 5 << 23
                                     << "Тест использует выход US дополнительного модуля VMK70, а модуль в слоте 5 "
                                        "не подходит: версия 23, нужна не ниже 24";
    // The same absence would refuse a test that uses US, yet the text is empty: what the test uses
    // counts before the state of the slave.
    QTest::newRow("master outputs need no slave") << manual({step(OutputSignal::CurrentNull, 5)}) << 2 << 23 << "";
}

void TestModuleUse::refusal()
{
    QFETCH(Test, test);
    QFETCH(int, slot);
    QFETCH(int, version);
    QFETCH(QString, message);
    QCOMPARE(ModuleUse::missingSlave(test, ModuleUse::SlaveAbsence{slot, version}), message);
}

QTEST_MAIN(TestModuleUse)
#include "tst_moduleuse.moc"
