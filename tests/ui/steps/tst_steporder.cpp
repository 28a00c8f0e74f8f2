// Which order edits the selected steps offer, and where moved steps go, without a window.

#include "ui/steps/steporder.h"

#include "model/project.h"

#include <QtTest>

#include <vector>

// Checks StepOrder's plain functions on row numbers alone, with tests built in memory. Qt Test
// runs each slot once per row of the table that its _data twin fills. One pair turns the offered
// edits into a short text and compares it with the expected words; the other checks the order
// after a move against the rows where the selection lands. The metatype declared here lets vectors
// of rows be table columns.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

Test manualTest(int steps)
{
    Test test(QByteArray("m"));
    for (int k = 0; k < steps; ++k)
        test.addStep();
    return test;
}

QString offeredText(const StepOrder::Offered& offered)
{
    // The words come in this fixed order, so the expected texts must keep it: "insert up down",
    // never "down up".
    QStringList texts;
    if (offered.insertAbove)
        texts << QStringLiteral("insert");
    if (offered.moveUp)
        texts << QStringLiteral("up");
    if (offered.moveDown)
        texts << QStringLiteral("down");
    return texts.join(QLatin1Char(' '));
}

} // namespace

class TestStepOrder : public QObject {
    Q_OBJECT

private slots:
    void offered_data();
    void offered();
    void moved_data();
    void moved();
};

void TestStepOrder::offered_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<std::vector<int>>("rows");
    QTest::addColumn<QString>("offered");

    QTest::newRow("no test") << "none" << std::vector<int>{0} << "";
    QTest::newRow("a recording") << "comtrade" << std::vector<int>{0} << "";
    QTest::newRow("a test without steps") << "empty" << std::vector<int>{} << "";
    QTest::newRow("nothing selected") << "4 steps" << std::vector<int>{} << "";
    QTest::newRow("the first step") << "4 steps" << std::vector<int>{0} << "insert down";
    QTest::newRow("a middle step") << "4 steps" << std::vector<int>{1} << "insert up down";
    QTest::newRow("the last step") << "4 steps" << std::vector<int>{3} << "insert up";
    QTest::newRow("the only step") << "1 step" << std::vector<int>{0} << "insert";
    // Moves are offered for the selection as a whole: row 0 has nothing above it, so "up" goes,
    // though row 2 alone could move up.
    QTest::newRow("the first and a middle one") << "4 steps" << std::vector<int>{0, 2} << "insert down";
    QTest::newRow("a middle one and the last") << "4 steps" << std::vector<int>{1, 3} << "insert up";
    QTest::newRow("every step") << "4 steps" << std::vector<int>{0, 1, 2, 3} << "insert";
    // Rows count from 0, so 4 is one past the last of four steps; that one row withdraws every
    // edit, even those row 2 would offer.
    QTest::newRow("a row the test does not have") << "4 steps" << std::vector<int>{2, 4} << "";
}

void TestStepOrder::offered()
{
    QFETCH(QString, test);
    QFETCH(std::vector<int>, rows);
    QFETCH(QString, offered);

    // "empty" matches no branch below and keeps this test without steps; "4 steps" gives the 4
    // before the space.
    Test shown(QByteArray("t"));
    if (test == QLatin1String("comtrade"))
        shown.makeComtrade();
    else if (test.endsWith(QLatin1String("steps")) || test.endsWith(QLatin1String("step")))
        shown = manualTest(test.section(QLatin1Char(' '), 0, 0).toInt());
    QCOMPARE(offeredText(StepOrder::offered(test == QLatin1String("none") ? nullptr : &shown, rows)), offered);
}

void TestStepOrder::moved_data()
{
    QTest::addColumn<std::vector<int>>("rows");
    QTest::addColumn<bool>("up");
    QTest::addColumn<std::vector<int>>("order");
    QTest::addColumn<std::vector<int>>("rowsAfter");

    // Six steps; order[p] is the step that comes to position p.
    using V = std::vector<int>;
    QTest::newRow("one up") << V{2} << true << V{0, 2, 1, 3, 4, 5} << V{1};
    QTest::newRow("one down") << V{2} << false << V{0, 1, 3, 2, 4, 5} << V{3};
    // Step 1, which stood above the run, comes out below it at position 4; the run keeps its own
    // order.
    QTest::newRow("a run up together") << V{2, 3, 4} << true << V{0, 2, 3, 4, 1, 5} << V{1, 2, 3};
    QTest::newRow("a run down together") << V{1, 2} << false << V{0, 3, 1, 2, 4, 5} << V{2, 3};
    QTest::newRow("two apart, up") << V{1, 4} << true << V{1, 0, 2, 4, 3, 5} << V{0, 3};
    QTest::newRow("two apart, down") << V{1, 4} << false << V{0, 2, 1, 3, 5, 4} << V{2, 5};
    // An empty order means the move is refused as a whole.
    QTest::newRow("the last down") << V{5} << false << V{} << V{6};
    QTest::newRow("the first up") << V{0, 1} << true << V{} << V{-1, 0};
}

void TestStepOrder::moved()
{
    QFETCH(std::vector<int>, rows);
    QFETCH(bool, up);
    QFETCH(std::vector<int>, order);
    QFETCH(std::vector<int>, rowsAfter);
    const StepOrder::Direction direction = up ? StepOrder::Direction::Up : StepOrder::Direction::Down;

    QCOMPARE(StepOrder::moved(6, rows, direction), order);
    // The rows after a refused move, such as 6 or -1, lie outside the six steps and must not index
    // the order below.
    if (order.empty())
        return;
    QCOMPARE(StepOrder::rowsAfter(rows, direction), rowsAfter);
    // The moved steps are where the selection goes.
    for (size_t k = 0; k < rows.size(); ++k)
        QCOMPARE(order[static_cast<size_t>(rowsAfter[k])], rows[k]);
}

QTEST_GUILESS_MAIN(TestStepOrder)
#include "tst_steporder.moc"
