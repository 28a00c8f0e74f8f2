/*
 * Checks how a list of block states becomes two parallel columns of text, one line per record, and
 * how a limit shortens them. Each _data function fills the table from which the test of the same
 * name fetches one row per run. The limit cases cut both columns together; the format cases pass
 * no limit, so only the number's form varies.
 */
#include "ui/resultstext.h"

#include <QtTest>

class TestResultsText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void limits_data();
    void limits();
    void timesHaveThreeDecimals_data();
    void timesHaveThreeDecimals();
};

void TestResultsText::initTestCase()
{
    // Times use a point whatever the user's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestResultsText::limits_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("states");

    const QString all3 = QStringLiteral("0.000\n0.512\n1.250");
    const QString allStates = QStringLiteral("Вкл\nОткл\nВкл");
    // With no records both columns are empty, without "..." even at limit 0.
    for (int limit : {-1, 0, 2, 3}) {
        QTest::addRow("n=0 L=%d", limit) << 0 << limit << QString() << QString();
        // A single record stands alone, whatever the limit.
        QTest::addRow("n=1 L=%d", limit) << 1 << limit << QStringLiteral("0.000")
                                         << QStringLiteral("Вкл");
    }
    QTest::newRow("n=3 L=-1") << 3 << -1 << all3 << allStates;
    // Limit 0 still shows the first record, giving the same text as limit 1.
    QTest::newRow("n=3 L=0") << 3 << 0 << QStringLiteral("0.000\n...")
                             << QStringLiteral("Вкл\n...");
    QTest::newRow("n=3 L=2") << 3 << 2 << QStringLiteral("0.000\n0.512\n...")
                             << QStringLiteral("Вкл\nОткл\n...");
    // A limit equal to the count hides nothing, so no "..." follows.
    QTest::newRow("n=3 L=3") << 3 << 3 << all3 << allStates;
    QTest::newRow("n=3 L=1") << 3 << 1 << QStringLiteral("0.000\n...")
                             << QStringLiteral("Вкл\n...");
}

void TestResultsText::limits()
{
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(QString, times);
    QFETCH(QString, states);
    // The array keeps three records in each row; count alone says how many are read. False reads
    // "Вкл", true "Откл".
    const BlockState records[] = {{0.0f, false}, {0.512f, true}, {1.25f, false}};

    const ResultsText text = resultsText(records, count, limit);
    QCOMPARE(text.times, times);
    QCOMPARE(text.states, states);
    // Equal line breaks keep each state beside its time, the "..." line included.
    QCOMPARE(text.times.count(QLatin1Char('\n')), text.states.count(QLatin1Char('\n')));
}

void TestResultsText::timesHaveThreeDecimals_data()
{
    QTest::addColumn<float>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0f << QStringLiteral("0.000");
    QTest::newRow("trailing zeros") << 1.25f << QStringLiteral("1.250");
    QTest::newRow("rounded up") << 12.3456f << QStringLiteral("12.346");
    // Rounding carries into a new digit: 9.9996 becomes 10.000.
    QTest::newRow("carry") << 9.9996f << QStringLiteral("10.000");
    QTest::newRow("large") << 3600.5f << QStringLiteral("3600.500");
}

void TestResultsText::timesHaveThreeDecimals()
{
    QFETCH(float, time);
    QFETCH(QString, text);
    const BlockState records[] = {{0.0f, true}, {time, true}};

    const ResultsText shown = resultsText(records, 2, -1);
    QCOMPARE(shown.times, QStringLiteral("0.000\n") + text);
    QCOMPARE(shown.states, QStringLiteral("Откл\nОткл"));
    QCOMPARE(blockStateText(false), QStringLiteral("Вкл"));
}

QTEST_APPLESS_MAIN(TestResultsText)
#include "tst_resultstext.moc"
