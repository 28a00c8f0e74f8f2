// The simulator keeps its own copy of the signal wiring, since the platform sits below the
// program's model: it must match the program's assignment row for row.

#include "hardware/signalassignment.h"
#include "platform/sim/deviceundertest.h"
#include "platform/sim/simsignals.h"

#include <QtTest>

class TestSimSignals : public QObject {
    Q_OBJECT

private slots:
    void matchesTheProgramsAssignment_data();
    void matchesTheProgramsAssignment();
};

void TestSimSignals::matchesTheProgramsAssignment_data()
{
    QTest::addColumn<int>("position");
    QCOMPARE(vmksim::kSimSignals.size(), kSignalAssignments.size());
    QCOMPARE(int(vmksim::kSimSignals.size()), vmksim::kSignalCount);
    for (size_t i = 0; i < kSignalAssignments.size(); ++i)
        QTest::newRow(kSignalAssignments[i].name) << int(i);
}

void TestSimSignals::matchesTheProgramsAssignment()
{
    QFETCH(int, position);
    const SignalAssignment& program = kSignalAssignments[size_t(position)];
    const vmksim::SimSignal& sim = vmksim::kSimSignals[size_t(position)];
    QCOMPARE(QString::fromLatin1(sim.name), QString::fromLatin1(program.name));
    QCOMPARE(sim.onMaster, program.module == Module::Master);
    QCOMPARE(vmksim::signalIndex(QString::fromLatin1(program.name)), position);
    for (int slaveChannels : {4, 8})
        QCOMPARE(sim.dacChannel(slaveChannels), program.dacChannel(slaveChannels));
}

QTEST_APPLESS_MAIN(TestSimSignals)
#include "tst_simsignals.moc"
