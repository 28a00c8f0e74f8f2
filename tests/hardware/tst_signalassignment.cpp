// The channel assignment as derived from the model's signal table: the crate's wiring signal by
// signal, and every module channel carrying one signal at most.

#include "hardware/signalassignment.h"

#include <QSet>
#include <QtTest>

class TestSignalAssignment : public QObject {
    Q_OBJECT

private slots:
    void followsTheWiring_data();
    void followsTheWiring();
    void eachChannelCarriesOneSignal_data();
    void eachChannelCarriesOneSignal();
    void eachSignalOnce();
};

// The wiring of the bench: the master's outputs OUT1..OUT7 carry IC, IB, IA, UC, UB, UA, I0 on DAC
// channels 0..6; the slave's OUT4..OUT6 carry UT, US, UR, on channels 3..5, or 0..2 of a slave
// with fewer than five channels. The master's signals come first.
void TestSignalAssignment::followsTheWiring_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onMaster");
    QTest::addColumn<int>("smallSlaveChannel");
    QTest::addColumn<int>("channel");

    const auto row = [](int position, OutputSignal signal, const char* name, bool onMaster, int small,
                        int channel) {
        QTest::newRow(name) << position << int(signal) << QString::fromLatin1(name) << onMaster << small << channel;
    };
    row(0, OutputSignal::CurrentA, "IA", true, 2, 2);
    row(1, OutputSignal::CurrentB, "IB", true, 1, 1);
    row(2, OutputSignal::CurrentC, "IC", true, 0, 0);
    row(3, OutputSignal::VoltageA, "UA", true, 5, 5);
    row(4, OutputSignal::VoltageB, "UB", true, 4, 4);
    row(5, OutputSignal::VoltageC, "UC", true, 3, 3);
    row(6, OutputSignal::CurrentNull, "I0", true, 6, 6);
    row(7, OutputSignal::VoltageR, "UR", false, 2, 5);
    row(8, OutputSignal::VoltageS, "US", false, 1, 4);
    row(9, OutputSignal::VoltageT, "UT", false, 0, 3);
}

void TestSignalAssignment::followsTheWiring()
{
    QFETCH(int, position);
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(bool, onMaster);
    QFETCH(int, smallSlaveChannel);
    QFETCH(int, channel);

    const SignalAssignment& a = kSignalAssignments[size_t(position)];
    QCOMPARE(int(a.signal), signal);
    QCOMPARE(QString::fromLatin1(a.name), name);
    QCOMPARE(a.module == Module::Master, onMaster);
    QCOMPARE(a.dacChannel(8), channel);
    QCOMPARE(a.dacChannel(4), smallSlaveChannel);
    QCOMPARE(&signalAssignment(OutputSignal(signal)), &a);
    QCOMPARE(QString::fromLatin1(outputSignalInfo(OutputSignal(signal)).shortName), name);
}

void TestSignalAssignment::eachChannelCarriesOneSignal_data()
{
    QTest::addColumn<int>("slaveChannels");
    QTest::newRow("slave of 4 channels") << 4;
    QTest::newRow("slave of 8 channels") << 8;
}

void TestSignalAssignment::eachChannelCarriesOneSignal()
{
    QFETCH(int, slaveChannels);
    QSet<QPair<bool, int>> used;
    for (const SignalAssignment& a : kSignalAssignments) {
        const int channel = a.dacChannel(slaveChannels);
        QVERIFY2(channel >= 0 && channel < (a.module == Module::Master ? 7 : slaveChannels), a.name);
        const QPair<bool, int> place(a.module == Module::Master, channel);
        QVERIFY2(!used.contains(place), a.name);
        used.insert(place);
    }
    QCOMPARE(kMasterSignalCount, 7);
    QCOMPARE(kSlaveSignalCount, 3);
}

void TestSignalAssignment::eachSignalOnce()
{
    QSet<int> inTable, assigned;
    for (const OutputSignalInfo& info : kOutputSignalTable)
        inTable.insert(int(info.signal));
    for (const SignalAssignment& a : kSignalAssignments)
        assigned.insert(int(a.signal));
    QCOMPARE(inTable.size(), kOutputSignalCount);
    QCOMPARE(assigned, inTable);
}

QTEST_APPLESS_MAIN(TestSignalAssignment)
#include "tst_signalassignment.moc"
