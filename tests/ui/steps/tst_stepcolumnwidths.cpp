// The widths the step views share: the first fill, stored widths and dragged ones.

#include "ui/steps/stepcolumnwidths.h"

#include <QtTest>

#include <numeric>

class TestStepColumnWidths : public QObject {
    Q_OBJECT

private slots:
    void firstFill();
    void storedAndDragged();
};

void TestStepColumnWidths::firstFill()
{
    std::vector<int> contents(StepColumnWidths::kColumnCount);
    std::iota(contents.begin(), contents.end(), 100);
    const std::vector<int> widths = StepColumnWidths::firstFillWidths(contents);
    QCOMPARE(int(widths.size()), StepColumnWidths::kColumnCount);
    // The number, the change, the harmonics count, the transition condition, the times and the
    // assessment fit their contents; every other column is 64 pixels wide.
    for (int column = 0; column < StepColumnWidths::kColumnCount; ++column) {
        const bool fits = column == 0 || (column >= 12 && column <= 15) || column >= 25;
        QCOMPARE(StepColumnWidths::keepsContentsWidth(column), fits);
        QCOMPARE(widths[static_cast<size_t>(column)], fits ? 100 + column : 64);
    }
}

void TestStepColumnWidths::storedAndDragged()
{
    StepColumnWidths widths;
    QVERIFY(!widths.known());
    QCOMPARE(widths.values(), std::vector<int>(32, 0));

    widths.takeFrom({30, 64, 64});
    QVERIFY(widths.known());
    QCOMPARE(widths.at(0), 30);
    QCOMPARE(widths.at(3), 0);

    // Widths beyond the 32 columns are no columns of a step.
    std::vector<int> longer(35, 77);
    widths.takeFrom(longer);
    QCOMPARE(widths.values(), std::vector<int>(32, 77));

    QVERIFY(widths.set(3, 90));
    QVERIFY(widths.set(31, 40));
    QCOMPARE(widths.at(3), 90);
    QVERIFY(!widths.set(32, 10));
    QVERIFY(!widths.set(-1, 10));
    QCOMPARE(int(widths.values().size()), 32);
}

QTEST_APPLESS_MAIN(TestStepColumnWidths)
#include "tst_stepcolumnwidths.moc"
