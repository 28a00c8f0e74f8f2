// Inserting a step above the selected one, moving selected steps up and down, removing and copying
// them in the window: the order and values that result, where the selection and the results go,
// which of the actions are offered, and undo and redo of each edit back to the exact project.

#include "tests/ui/windowfixture.h"

#include "ui/steps/stepsmodel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <vector>

using namespace WindowSamples;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Five steps told apart by their current on phase A (1 to 5 A); each has a result.
Test numberedSteps(int count)
{
    Test test(QByteArray("Ступени"));
    for (int k = 0; k < count; ++k) {
        ManualStep s = step(0, 2);
        s.currentARms = k + 1;
        test.addStep(s);
    }
    return test;
}

// The steps as the project holds them: the current of each, "r" where it has its results.
QString projectSteps(const Test& test)
{
    QStringList steps;
    for (quint16 k = 0; k < test.stepCount(); ++k) {
        const ManualStep& s = *test.step(k);
        steps << QString::number(s.currentARms) + (s.blockStatesCount > 0 ? QStringLiteral("r") : QString());
    }
    return steps.join(QLatin1Char(' '));
}

// The same as the step table shows it: the current of each step's view, "r" where its results
// cell shows times; and the number each view gives its step.
QString shownSteps(const WindowFixture& fixture, QStringList* numbers)
{
    QStringList steps;
    for (int row = 0; row < fixture.stepTable()->rowCount(); ++row) {
        const QAbstractItemModel* model = fixture.stepView(row)->model();
        const bool results = !model->index(0, 15).data().toString().isEmpty();
        steps << model->index(0, 1).data().toString() + (results ? QStringLiteral("r") : QString());
        *numbers << model->index(0, 0).data().toString();
    }
    return steps.join(QLatin1Char(' '));
}

std::vector<int> selectedSteps(const WindowFixture& fixture)
{
    std::vector<int> rows;
    for (const QModelIndex& index : fixture.stepTable()->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A click on a step's number selects the step, and the keys go to it; a click with Ctrl adds the
// step to those selected.
void clickStep(const WindowFixture& fixture, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    StepLines* clicked = fixture.stepView(row);
    QTest::mouseClick(clicked->viewport(), Qt::LeftButton, modifiers,
                      clicked->visualRect(clicked->model()->index(0, 0)).center());
}

void selectSteps(const WindowFixture& fixture, const std::vector<int>& rows)
{
    StepTableProbe* table = fixture.stepTable();
    table->clearSelection();
    for (size_t k = 0; k < rows.size(); ++k) {
        // A recording's row is the table's own.
        if (!fixture.stepView(rows[k]))
            table->selectRow(rows[k]);
        else
            clickStep(fixture, rows[k], k == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
}

QString offered(const WindowFixture& fixture)
{
    QStringList names;
    for (const char* name : {"actionStepInsert", "actionStepUp", "actionStepDown"}) {
        if (fixture.action(name)->isEnabled())
            names << QString::fromLatin1(name).mid(10).toLower();
    }
    return names.join(QLatin1Char(' '));
}

} // namespace

class TestStepOrderWindow : public QObject {
    Q_OBJECT

private slots:
    void editUndoRedo_data();
    void editUndoRedo();
    void offeredBySelection_data();
    void offeredBySelection();
    void insertedStepValues();
    void placeKeptAfterAMoveFarDown();
};

void TestStepOrderWindow::editUndoRedo_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<std::vector<int>>("selectedAfter");
    QTest::addColumn<QString>("undoText");

    using V = std::vector<int>;
    // Results stay with a step only where it follows the step it followed when they were
    // recorded: the contact answered the change from that step.
    QTest::newRow("insert above the third") << "actionStepInsert" << QKeySequence(Qt::CTRL + Qt::Key_I) << V{2}
                                            << "1r 2r 2 3 4r 5r" << V{2} << "Отменить: вставка воздействия";
    QTest::newRow("insert above the first of two") << "actionStepInsert" << QKeySequence() << V{1, 3}
                                                   << "1r 1 2 3r 4r 5r" << V{1} << "Отменить: вставка воздействия";
    QTest::newRow("one up") << "actionStepUp" << QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Up) << V{3}
                            << "1r 2r 4 3 5" << V{2} << "Отменить: перемещение вверх";
    QTest::newRow("one down") << "actionStepDown" << QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Down) << V{0}
                              << "2 1 3 4r 5r" << V{1} << "Отменить: перемещение вниз";
    QTest::newRow("two together up") << "actionStepUp" << QKeySequence() << V{2, 3} << "1r 3 4r 2 5" << V{1, 2}
                                     << "Отменить: перемещение вверх";
    QTest::newRow("two apart down") << "actionStepDown" << QKeySequence() << V{1, 3} << "1r 3 2 5 4" << V{2, 4}
                                    << "Отменить: перемещение вниз";
    QTest::newRow("the last to the top, step by step") << "actionStepUp×4" << QKeySequence() << V{4}
                                                       << "5 1 2 3 4" << V{0} << "Отменить: перемещение вверх";
    QTest::newRow("remove the third") << "actionStepRemove" << QKeySequence(Qt::CTRL + Qt::Key_B) << V{2}
                                      << "1r 2r 4 5r" << V{2} << "Отменить: удаление воздействия";
    QTest::newRow("remove two apart") << "actionStepRemove" << QKeySequence() << V{1, 3} << "1r 3 5" << V{1}
                                      << "Отменить: удаление воздействия";
    // A copy goes to the end, after another step than its original: it starts without results.
    QTest::newRow("copy the second") << "actionStepCopy" << QKeySequence() << V{1} << "1r 2r 3r 4r 5r 2" << V{1}
                                     << "Отменить: копирование воздействия";
    QTest::newRow("copy the first and the last") << "actionStepCopy" << QKeySequence() << V{0, 4}
                                                 << "1r 2r 3r 4r 5r 1 5" << V{0} << "Отменить: копирование воздействия";
}

void TestStepOrderWindow::editUndoRedo()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);
    QFETCH(std::vector<int>, selected);
    QFETCH(QString, steps);
    QFETCH(std::vector<int>, selectedAfter);
    QFETCH(QString, undoText);

    WindowFixture fixture;
    const Project original = project("p", {numberedSteps(5), manualTest("B", 1)});
    QVERIFY(!fixture.rememberProject(original).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(fixture.action("actionEditUndo")->text(), QStringLiteral("Отменить"));
    selectSteps(fixture, selected);
    QCOMPARE(selectedSteps(fixture), selected);

    const int times = action.contains(QStringLiteral("×")) ? action.section(QStringLiteral("×"), 1).toInt() : 1;
    QAction* edit = fixture.action(qPrintable(action.section(QStringLiteral("×"), 0, 0)));
    for (int k = 0; k < times; ++k) {
        QVERIFY(edit->isEnabled());
        if (keys.isEmpty()) {
            edit->trigger();
        } else {
            QTest::keySequence(&window, keys);
        }
    }
    const Test& edited = window.currentProject().tests[0];
    QCOMPARE(projectSteps(edited), steps);
    QStringList numbers;
    QCOMPARE(shownSteps(fixture, &numbers), steps);
    QStringList expectedNumbers;
    for (int k = 1; k <= edited.stepCount(); ++k)
        expectedNumbers << QString::number(k);
    QCOMPARE(numbers, expectedNumbers);
    QCOMPARE(selectedSteps(fixture), selectedAfter);
    QVERIFY(window.isModified());
    QCOMPARE(fixture.action("actionEditUndo")->text(), undoText);
    // Every one of these edits took some step's results: the tests list no longer shows the test
    // as having results.
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Нет"));
    const Project after = window.currentProject();

    for (int k = 0; k < times; ++k)
        fixture.action("actionEditUndo")->trigger();
    QVERIFY(window.currentProject().tests == original.tests);
    QCOMPARE(shownSteps(fixture, &numbers), QStringLiteral("1r 2r 3r 4r 5r"));
    QCOMPARE(fixture.testRow(0)[4], QStringLiteral("Есть"));
    QCOMPARE(selectedSteps(fixture), selected);
    QCOMPARE(fixture.action("actionEditUndo")->text(), QStringLiteral("Отменить"));
    QCOMPARE(fixture.action("actionEditRedo")->text(), undoText.replace(QStringLiteral("Отменить"), QStringLiteral("Повторить")));

    for (int k = 0; k < times; ++k)
        fixture.action("actionEditRedo")->trigger();
    QVERIFY(window.currentProject().tests == after.tests);
    QCOMPARE(shownSteps(fixture, &numbers), steps);
    QCOMPARE(selectedSteps(fixture), selectedAfter);
    QVERIFY(!fixture.action("actionEditRedo")->isEnabled());
}

void TestStepOrderWindow::offeredBySelection_data()
{
    QTest::addColumn<int>("test");
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<QString>("offered");

    using V = std::vector<int>;
    QTest::newRow("nothing selected") << 0 << V{} << "";
    QTest::newRow("the first step") << 0 << V{0} << "insert down";
    QTest::newRow("a middle step") << 0 << V{2} << "insert up down";
    QTest::newRow("the last step") << 0 << V{4} << "insert up";
    QTest::newRow("the first and the last") << 0 << V{0, 4} << "insert";
    QTest::newRow("a recording") << 1 << V{0} << "";
    QTest::newRow("a test without steps") << 2 << V{} << "";
}

void TestStepOrderWindow::offeredBySelection()
{
    QFETCH(int, test);
    QFETCH(std::vector<int>, selected);
    QFETCH(QString, offered);

    WindowFixture fixture;
    const Project original =
        project("p", {numberedSteps(5), comtradeTest("R", "rec.cfg", 1), Test(QByteArray("Пустой"))}, test);
    QVERIFY(!fixture.rememberProject(original).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    fixture.selectTest(test);
    selectSteps(fixture, selected);
    QCOMPARE(::offered(fixture), offered);

    // What is not offered does nothing by its keys either, pressed in the step clicked.
    if (selected.size() == 1 && test == 0) {
        const QStringList shown = offered.split(QLatin1Char(' '));
        if (!shown.contains(QStringLiteral("up")))
            QTest::keySequence(&window, QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Up));
        if (!shown.contains(QStringLiteral("down")))
            QTest::keySequence(&window, QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Down));
    }
    QVERIFY(window.currentProject().tests == original.tests);
    QVERIFY(!window.isModified());
}

void TestStepOrderWindow::insertedStepValues()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {numberedSteps(3)})).isEmpty());
    MainWindow& window = fixture.open();
    selectSteps(fixture, {1});
    fixture.action("actionStepInsert")->trigger();

    // The new step is a fresh one that goes on from the signal of the step before it.
    const Test& test = window.currentProject().tests[0];
    QCOMPARE(test.stepCount(), quint16(4));
    ManualStep added = *test.step(1);
    ManualStep expected;
    for (OutputSignal signal : kAllOutputSignals) {
        expected.setRms(signal, test.step(0)->rms(signal));
        expected.setPhase(signal, test.step(0)->phase(signal));
    }
    expected.frequency = test.step(0)->frequency;
    QCOMPARE(added.currentARms, 1);
    QVERIFY(added == expected);
    QCOMPARE(fixture.stepView(1)->model()->index(0, StepsModel::ColumnTimeout).data().toDouble(), 1.0);
    // The preview and the tests list are told: the list's row shows the test's signal.
    QCOMPARE(fixture.testRow(0)[3], QStringLiteral("+"));
    QCOMPARE(selectedSteps(fixture), std::vector<int>{1});
    QCOMPARE(::offered(fixture), QStringLiteral("insert up down"));

    // Steps that go take what they offered with them: all removed, and then the whole project.
    selectSteps(fixture, {0, 1, 2, 3});
    fixture.action("actionStepRemove")->trigger();
    QCOMPARE(window.currentProject().tests[0].stepCount(), quint16(0));
    QCOMPARE(::offered(fixture), QString());
    fixture.action("actionEditUndo")->trigger();
    QCOMPARE(window.currentProject().tests[0].stepCount(), quint16(4));
    QCOMPARE(selectedSteps(fixture), std::vector<int>({0, 1, 2, 3}));
    QCOMPARE(fixture.action("actionEditRedo")->text(), QStringLiteral("Повторить: удаление воздействия"));
    fixture.dialogs.answers.enqueue(QMessageBox::No);
    fixture.action("actionProjectCreate")->trigger();
    QVERIFY(window.currentProject().tests.empty());
    QCOMPARE(::offered(fixture), QString());
}

void TestStepOrderWindow::placeKeptAfterAMoveFarDown()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {numberedSteps(20)})).isEmpty());
    MainWindow& window = fixture.open();
    window.resize(900, 600);
    StepTableProbe* table = fixture.stepTable();
    QTRY_VERIFY(table->verticalScrollBar()->maximum() > 0);
    table->scrollTo(table->model()->index(17, 0));
    table->horizontalScrollBar()->setValue(30);
    selectSteps(fixture, {17, 18});

    // Moved down, the steps stay selected and in view; the columns stay where they were.
    fixture.action("actionStepDown")->trigger();
    QCOMPARE(selectedSteps(fixture), std::vector<int>({18, 19}));
    QCOMPARE(table->horizontalScrollBar()->value(), 30);
    for (int row : {18, 19}) {
        const QRect shown(fixture.stepView(row)->mapTo(table->viewport(), QPoint(0, 0)), fixture.stepView(row)->size());
        QVERIFY2(table->viewport()->rect().contains(QRect(shown.x() + 30, shown.y(), 10, shown.height())),
                 qPrintable(QStringLiteral("step %1 at y %2").arg(row).arg(shown.y())));
    }
    QVERIFY(!fixture.action("actionStepDown")->isEnabled());
    // Undone, they are back where they were, still selected and in view.
    fixture.action("actionEditUndo")->trigger();
    QCOMPARE(selectedSteps(fixture), std::vector<int>({17, 18}));
    const QRect shown(fixture.stepView(17)->mapTo(table->viewport(), QPoint(0, 0)), fixture.stepView(17)->size());
    QVERIFY(table->viewport()->rect().intersects(shown));
    QCOMPARE(table->horizontalScrollBar()->value(), 30);
}

QTEST_MAIN(TestStepOrderWindow)
#include "tst_steporderwindow.moc"
