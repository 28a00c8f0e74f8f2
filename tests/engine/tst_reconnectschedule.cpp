// The pauses between the searches that follow a lost link: one second first, each search that
// finds nothing doubling it up to eight, and the first pause again after the crate was found;
// and the status line that says when the next search comes.

#include "engine/hardwarereport.h"
#include "engine/reconnectschedule.h"

#include <QtTest>

class TestReconnectSchedule : public QObject {
    Q_OBJECT

private slots:
    void pausesGrowToTheLongest();
    void linkLostText_data();
    void linkLostText();
};

void TestReconnectSchedule::pausesGrowToTheLongest()
{
    ReconnectSchedule schedule;
    QVERIFY(!schedule.retrying());
    QList<int> pauses;
    for (int search = 0; search < 6; ++search)
        pauses.append(schedule.nextRetryMs());
    QCOMPARE(pauses, (QList<int>{1000, 2000, 4000, 8000, 8000, 8000}));
    QVERIFY(schedule.retrying());
    schedule.found();
    QVERIFY(!schedule.retrying());
    QCOMPARE(schedule.nextRetryMs(), 1000);
}

void TestReconnectSchedule::linkLostText_data()
{
    QTest::addColumn<QString>("lastSearch");
    QTest::addColumn<QString>("text");
    QTest::newRow("just lost") << QString() << "Связь с крейтом C-7 потеряна. Следующий поиск в 09:05:03";
    QTest::newRow("after a search") << "Сервер крейтов не отвечает"
                                    << "Связь с крейтом C-7 потеряна (Сервер крейтов не отвечает). Следующий поиск в "
                                       "09:05:03";
}

void TestReconnectSchedule::linkLostText()
{
    QFETCH(QString, lastSearch);
    QFETCH(QString, text);
    QCOMPARE(HardwareReport::linkLostText(QStringLiteral("C-7"), lastSearch, QTime(9, 5, 3, 900)), text);
}

QTEST_APPLESS_MAIN(TestReconnectSchedule)
#include "tst_reconnectschedule.moc"
