/*
 * Checks how the two typed bounds of a stretch, in seconds, are turned into numbers or refused.
 * Each row of read_data() gives both texts and the recording's duration, and read() compares the
 * bounds and the refusal text that come out. textReadsBack() goes the other way, from a number to
 * its text and back again.
 */
#include "ui/dialogs/playwindowentry.h"

#include <QtTest>

#include <optional>

using Bound = std::optional<double>;
// Lets a QTest data column store the optional and QFETCH take it out again as the same type.
Q_DECLARE_METATYPE(Bound)

class TestPlayWindowEntry : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void textReadsBack();
};

void TestPlayWindowEntry::read_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<Bound>("duration");
    QTest::addColumn<Bound>("start");
    QTest::addColumn<Bound>("end");
    QTest::addColumn<QString>("problem");

    const Bound none;
    const Bound recording = 3.2;
    QTest::newRow("both empty: the whole recording") << "" << "  " << recording << none << none << QString();
    // Point and comma both work as the decimal separator, even within one pair: "1,5" is 1.5.
    QTest::newRow("a stretch inside") << "0.25" << "1,5" << recording << Bound(0.25) << Bound(1.5) << QString();
    QTest::newRow("from a start to the end") << "1.2" << "" << recording << Bound(1.2) << none << QString();
    QTest::newRow("to the recording's end exactly") << "" << "3.2" << recording << none << Bound(3.2) << QString();
    // Every digit typed is kept: no rounding to the milliseconds shown elsewhere.
    QTest::newRow("digits kept") << "0.123456789" << "" << recording << Bound(0.123456789) << none << QString();
    QTest::newRow("not a number") << "1.2.3" << "" << recording << Bound() << none
                                  << "Начало отрезка «1.2.3» — не число секунд";
    QTest::newRow("letters after the number") << "" << "2s" << recording << none << Bound()
                                              << "Конец отрезка «2s» — не число секунд";
    // The refused start is still reported, but the end stays empty although "1" is a valid number.
    QTest::newRow("negative start") << "-0.5" << "1" << recording << Bound(-0.5) << none
                                    << "Начало отрезка -0.5 с раньше начала записи";
    QTest::newRow("end beyond the recording") << "1" << "4" << recording << Bound(1.0) << Bound(4.0)
                                              << "Конец отрезка 4 с позже конца записи (3.2 с)";
    QTest::newRow("start after the end") << "2" << "1" << recording << Bound(2.0) << Bound(1.0)
                                         << "Начало отрезка должно быть раньше его конца";
    // Both texts give 1.0, and a start equal to the end is refused like a later one.
    QTest::newRow("empty stretch") << "1" << "1,0" << recording << Bound(1.0) << Bound(1.0)
                                   << "Начало отрезка должно быть раньше его конца";
    // The empty end counts as the recording's end here, so 3.2 is compared with 3.2.
    QTest::newRow("start at the recording's end") << "3.2" << "" << recording << Bound(3.2) << none
                                                  << "Начало отрезка должно быть раньше его конца";
    // Recordings timed by their stamps state no duration: the run checks the end.
    QTest::newRow("no duration known") << "10" << "" << none << Bound(10.0) << none << QString();
}

void TestPlayWindowEntry::read()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(Bound, duration);
    QFETCH(Bound, start);
    QFETCH(Bound, end);
    QFETCH(QString, problem);
    const PlayWindowEntry::Result result = PlayWindowEntry::read(from, to, duration);
    QCOMPARE(result.problem, problem);
    QCOMPARE(result.ok(), problem.isEmpty());
    // The bounds are compared for refused input too, so a row must state what is left in them.
    QCOMPARE(result.from, start);
    QCOMPARE(result.to, end);
}

void TestPlayWindowEntry::textReadsBack()
{
    QCOMPARE(PlayWindowEntry::text(std::nullopt), QString());
    QCOMPARE(PlayWindowEntry::text(0.1), QStringLiteral("0.1"));
    QCOMPARE(PlayWindowEntry::text(12.0), QStringLiteral("12"));
    // The double just above 0.3: it takes 17 significant digits, and a text cut to 16 would read
    // back as 0.3.
    const double typed = 0.30000000000000004;
    // Comparing optionals uses exact equality, not the tolerance QCOMPARE has for plain doubles.
    QCOMPARE(PlayWindowEntry::read(PlayWindowEntry::text(typed), QString(), std::nullopt).from, Bound(typed));
}

QTEST_GUILESS_MAIN(TestPlayWindowEntry)
#include "tst_playwindowentry.moc"
