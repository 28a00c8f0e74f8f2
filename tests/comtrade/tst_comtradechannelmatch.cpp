#include "comtrade/comtradechannelmatch.h"

#include <QtTest>

using Suggestion = std::array<int, kOutputSignalCount>;
Q_DECLARE_METATYPE(Suggestion)

// Which recorded channel each output is offered, by the channels' names and units.
class TestComtradeChannelMatch : public QObject {
    Q_OBJECT
private slots:
    void suggests_data();
    void suggests();
};

void TestComtradeChannelMatch::suggests_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("units");
    // Ia, Ib, Ic, I0, Ua, Ub, Uc, Ur, Us, Ut
    QTest::addColumn<Suggestion>("expected");

    QTest::newRow("the outputs' own names")
        << QStringList{"IA", "IB", "IC", "I0", "UA", "UB", "UC", "UR", "US", "UT"} << QStringList()
        << Suggestion{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("case, separators, padding")
        << QStringList{"Ua", "u_b", "U.c", " ia ", "I_b", "i-C", "3I0"} << QStringList()
        << Suggestion{3, 4, 5, 6, 0, 1, 2, -1, -1, -1};
    QTest::newRow("L1 L2 L3 and N")
        << QStringList{"IL1", "IL2", "IL3", "IN", "UL1", "UL2", "UL3"} << QStringList{"A", "A", "A", "A", "kV", "kV", "kV"}
        << Suggestion{0, 1, 2, 3, 4, 5, 6, -1, -1, -1};
    QTest::newRow("V for voltage, to neutral") << QStringList{"VAN", "VBN", "VCN", "IE"} << QStringList()
        << Suggestion{-1, -1, -1, 3, 0, 1, 2, -1, -1, -1};
    // Cyrillic А, В, С (and І) look Latin in a recorder's names and units.
    QTest::newRow("Cyrillic letters")
        << QStringList{QStringLiteral("IА"), QStringLiteral("IВ"), QStringLiteral("UС"), QStringLiteral("Ua")}
        << QStringList{QStringLiteral("А"), QStringLiteral("кА"), QStringLiteral("кВ"), QStringLiteral("В")}
        << Suggestion{0, 1, -1, -1, 3, -1, 2, -1, -1, -1};
    // A current named like a voltage (or the other way round) by its unit is not offered.
    QTest::newRow("units that contradict") << QStringList{"IA", "UA", "UB", "IC"} << QStringList{"V", "kA", "volt", "ampere"}
        << Suggestion{-1, -1, 3, -1, -1, 2, -1, -1, -1, -1};
    QTest::newRow("units that say nothing") << QStringList{"IA", "UA"} << QStringList{"pu", ""}
        << Suggestion{0, -1, -1, -1, 1, -1, -1, -1, -1, -1};
    // Two channels fit phase A's current: neither is offered.
    QTest::newRow("not plain: two candidates") << QStringList{"IA", "I_A", "IB"} << QStringList()
        << Suggestion{-1, 2, -1, -1, -1, -1, -1, -1, -1, -1};
    QTest::newRow("not plain: other names")
        << QStringList{"LINE SUM ILA", "I1", "U21", "IA2", "3U0", "Ia line", "Vo"} << QStringList()
        << Suggestion{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    QTest::newRow("no channels") << QStringList() << QStringList() << Suggestion{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}

void TestComtradeChannelMatch::suggests()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, units);
    QFETCH(Suggestion, expected);
    QCOMPARE(ComtradeChannelMatch::suggest(names, units), expected);
}

QTEST_GUILESS_MAIN(TestComtradeChannelMatch)
#include "tst_comtradechannelmatch.moc"
