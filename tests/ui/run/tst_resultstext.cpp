/*
 * Checks the wording of test results: the times and states cells that resultsText() builds line by
 * line from block records, and the one-word verdict that TestVerdict gives a whole test. Rows come
 * from the _data slots, and the slot with the matching name fetches their columns by name, so a
 * column renamed in one must be renamed in the other. The locale set in initTestCase() stays in
 * force for all the slots after it.
 */
#include "ui/run/resultstext.h"

#include "model/testverdict.h"

#include <QtTest>

class TestResultsText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void limits_data();
    void limits();
    void timesHaveThreeDecimals_data();
    void timesHaveThreeDecimals();
    void stepWhereARunEndedIsMarked_data();
    void stepWhereARunEndedIsMarked();
    void testsListCell_data();
    void testsListCell();
};

// German writes a decimal comma, so a formatter that followed the default locale would give
// "0,512" and fail the comparisons below.
void TestResultsText::initTestCase()
{
    // Times use a point whatever the user's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// A limit of -1 shows every record. Otherwise records past the limit are replaced by one "..."
// line, but the first record always stays, so limits 0 and 1 give the same text for three records.
void TestResultsText::limits_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("states");

    const QString all3 = QStringLiteral("0.000\n0.512\n1.250");
    const QString allStates = QStringLiteral("Вкл\nОткл\nВкл");
    // With no records both cells are empty, without dots, at each of these limits.
    for (int limit : {-1, 0, 2, 3}) {
        QTest::addRow("n=0 L=%d", limit) << 0 << limit << QString() << QString();
        // A single record stands alone, whatever the limit.
        QTest::addRow("n=1 L=%d", limit) << 1 << limit << QStringLiteral("0.000")
                                         << QStringLiteral("Вкл");
    }
    QTest::newRow("n=3 L=-1") << 3 << -1 << all3 << allStates;
    QTest::newRow("n=3 L=0") << 3 << 0 << QStringLiteral("0.000\n...")
                             << QStringLiteral("Вкл\n...");
    QTest::newRow("n=3 L=2") << 3 << 2 << QStringLiteral("0.000\n0.512\n...")
                             << QStringLiteral("Вкл\nОткл\n...");
    // A limit equal to the count hides nothing, so no dots follow.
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
    // The array always holds three records; count alone says how many may be shown. A false state
    // reads "Вкл", a true one "Откл".
    const BlockState records[] = {{0.0f, false}, {0.512f, true}, {1.25f, false}};

    const ResultsText text = resultsText(records, count, limit);
    QCOMPARE(text.times, times);
    QCOMPARE(text.states, states);
    QCOMPARE(text.times.count(QLatin1Char('\n')), text.states.count(QLatin1Char('\n')));
}

void TestResultsText::timesHaveThreeDecimals_data()
{
    QTest::addColumn<float>("time");
    QTest::addColumn<qint64>("sample"); // -1: a record of a file without samples
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0f << qint64(-1) << QStringLiteral("0.000");
    QTest::newRow("trailing zeros") << 1.25f << qint64(-1) << QStringLiteral("1.250");
    QTest::newRow("rounded up") << 12.3456f << qint64(-1) << QStringLiteral("12.346");
    // Rounding carries into the whole part, which gains a digit.
    QTest::newRow("carry") << 9.9996f << qint64(-1) << QStringLiteral("10.000");
    QTest::newRow("large") << 3600.5f << qint64(-1) << QStringLiteral("3600.500");
    // 28799881 / 48000 = 599.9975208…; its float, 599.9974976, would show 599.997.
    const qint64 late = 28799881;
    // Floats near 600 lie about 0.00006 apart, enough to push this time below the rounding
    // midpoint 599.9975. The division is done in double because the sample number exceeds 2^24 and
    // a float could not hold it exactly.
    QTest::newRow("the sample decides") << float(double(late) / 48000.0) << late << QStringLiteral("599.998");
}

void TestResultsText::timesHaveThreeDecimals()
{
    QFETCH(float, time);
    QFETCH(qint64, sample);
    QFETCH(QString, text);
    // The first record is fixed, so the time under test is on the second line.
    const BlockState records[] = {{0.0f, true}, {time, true, sample}};

    const ResultsText shown = resultsText(records, 2, -1);
    QCOMPARE(shown.times, QStringLiteral("0.000\n") + text);
    QCOMPARE(shown.states, QStringLiteral("Откл\nОткл"));
    // Both records above are true, so the other state's word is checked directly.
    QCOMPARE(blockStateText(false), QStringLiteral("Вкл"));
}

// The mark is one more line after the records and is not counted against the limit: three records
// with limit 2 give two records, the dots and the mark. Without records it stands alone, with no
// line break before it.
void TestResultsText::stepWhereARunEndedIsMarked_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("states");

    QTest::newRow("cut before the first record") << 0 << -1 << QStringLiteral("—") << QStringLiteral("Прерван");
    QTest::newRow("one record") << 1 << -1 << QStringLiteral("0.000\n—") << QStringLiteral("Вкл\nПрерван");
    QTest::newRow("all records") << 3 << -1 << QStringLiteral("0.000\n0.512\n1.250\n—")
                                 << QStringLiteral("Вкл\nОткл\nВкл\nПрерван");
    QTest::newRow("after the limit's cut") << 3 << 2 << QStringLiteral("0.000\n0.512\n...\n—")
                                           << QStringLiteral("Вкл\nОткл\n...\nПрерван");
}

void TestResultsText::stepWhereARunEndedIsMarked()
{
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(QString, times);
    QFETCH(QString, states);
    const BlockState records[] = {{0.0f, false}, {0.512f, true}, {1.25f, false}};

    const ResultsText text = resultsText(records, count, limit, true);
    QCOMPARE(text.times, times);
    QCOMPARE(text.states, states);
    // The lines of both cells stay side by side.
    QCOMPARE(text.times.count(QLatin1Char('\n')), text.states.count(QLatin1Char('\n')));
}

// The test column is a set of keywords that testsListCell() reads to build the test, so its
// wording matters.
void TestResultsText::testsListCell_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("text");

    QTest::newRow("no signal") << "none" << "Нет";
    QTest::newRow("no signal, marked after its steps went") << "none interrupted" << "Нет";
    QTest::newRow("every step has results") << "manual all" << "Есть";
    QTest::newRow("one step without") << "manual some" << "Нет";
    QTest::newRow("stopped in its second step") << "manual stopped" << "Прерван";
    // Unlike the row above, the first step has no record either, so the interruption mark alone
    // does not give "Прерван".
    QTest::newRow("stopped, no record to be partial") << "manual stopped empty" << "Нет";
    QTest::newRow("recording with results") << "recording" << "Есть";
    QTest::newRow("recording that failed") << "recording failed" << "Прерван";
}

void TestResultsText::testsListCell()
{
    QFETCH(QString, test);
    QFETCH(QString, text);
    ManualStep played;
    played.currentARms = 100;
    // Copied before the record is added, so played stays a step without results.
    ManualStep recorded = played;
    recorded.addBlockState({0.0f, false});

    Test shown(QByteArray("t"));
    if (test.startsWith(QLatin1String("none"))) {
        // Adding and removing a step leaves a test that has no signal but once had one.
        shown.addStep(recorded);
        shown.removeStep(0);
        if (test.endsWith(QLatin1String("interrupted")))
            shown.markInterrupted(-1);
    } else if (test.startsWith(QLatin1String("manual"))) {
        shown.addStep(test.endsWith(QLatin1String("empty")) ? played : recorded);
        // An exact match: in the other manual rows the second step stays without records.
        shown.addStep(test == QLatin1String("manual all") ? recorded : played);
        if (test.contains(QLatin1String("stopped")))
            shown.markInterrupted(1);
    } else {
        ComtradeSignal signal;
        signal.fileName = "rec.cfg";
        // Both recording rows hold this record, so only the mark turns "Есть" into "Прерван".
        signal.addBlockState({0.0f, false});
        shown.setComtrade(signal);
        if (test.endsWith(QLatin1String("failed")))
            shown.markInterrupted(0);
    }
    QCOMPARE(TestVerdict::of(shown).text(), text);
}

// No application object is created, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestResultsText)
#include "tst_resultstext.moc"
