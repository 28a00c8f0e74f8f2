#include "ui/run/runprogresstext.h"

#include <QtTest>

class TestRunProgressText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void text_data();
    void text();
    void check();
};

void TestRunProgressText::initTestCase()
{
    // The stopwatch uses a point whatever the user's language, as the results do.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestRunProgressText::text_data()
{
    QTest::addColumn<qint64>("playedMs");
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<bool>("totalIsLimit");
    QTest::addColumn<QString>("text");

    QTest::newRow("start") << 0LL << 65000LL << false << QStringLiteral("Время теста: 0:00.0 / 1:05.0");
    // Cut to the tenth below: 99 ms have not made a tenth yet, 12 399 ms are 12.3 s.
    QTest::newRow("under a tenth") << 99LL << 65000LL << false << QStringLiteral("Время теста: 0:00.0 / 1:05.0");
    QTest::newRow("one tenth") << 100LL << 65000LL << false << QStringLiteral("Время теста: 0:00.1 / 1:05.0");
    QTest::newRow("cut, not rounded") << 12399LL << 65099LL << false
                                      << QStringLiteral("Время теста: 0:12.3 / 1:05.0");
    QTest::newRow("last tenth of a minute") << 59999LL << 60000LL << false
                                            << QStringLiteral("Время теста: 0:59.9 / 1:00.0");
    // A run of 0.35 s played to its end shows its length twice.
    QTest::newRow("played to its end") << 350LL << 350LL << false << QStringLiteral("Время теста: 0:00.3 / 0:00.3");
    QTest::newRow("ten minutes") << 605000LL << 725000LL << false
                                 << QStringLiteral("Время теста: 10:05.0 / 12:05.0");
    QTest::newRow("last tenth of an hour") << 3599999LL << 3600000LL << false
                                           << QStringLiteral("Время теста: 59:59.9 / 1:00:00.0");
    QTest::newRow("hours") << 3723400LL << 37230000LL << false
                           << QStringLiteral("Время теста: 1:02:03.4 / 10:20:30.0");
    // A step that may end on the contact is still to end.
    QTest::newRow("upper limit") << 12345LL << 65000LL << true << QStringLiteral("Время теста: 0:12.3 / до 1:05.0");
    QTest::newRow("upper limit at the start") << 0LL << 5500LL << true
                                              << QStringLiteral("Время теста: 0:00.0 / до 0:05.5");
}

void TestRunProgressText::text()
{
    QFETCH(qint64, playedMs);
    QFETCH(qint64, totalMs);
    QFETCH(bool, totalIsLimit);
    QFETCH(QString, text);
    QCOMPARE(RunProgressText::of(playedMs, totalMs, totalIsLimit), text);
}

void TestRunProgressText::check()
{
    QCOMPARE(RunProgressText::ofCheck(0), QStringLiteral("Проверка записи: 0 %"));
    QCOMPARE(RunProgressText::ofCheck(42), QStringLiteral("Проверка записи: 42 %"));
}

QTEST_APPLESS_MAIN(TestRunProgressText)
#include "tst_runprogresstext.moc"
