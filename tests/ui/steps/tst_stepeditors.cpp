#include "ui/entry/customdoublespinbox.h"
#include "ui/entry/customitemdelegate.h"
#include "ui/entry/customspinbox.h"
#include "model/project.h"
#include "ui/steps/stepitemdelegate.h"
#include "ui/steps/stepcells.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// Gives the harmonics the orders 2, 3, 4 and so on, so a count of 3 ends at order 4. Harmonic k,
// counted from 0, is shown on line k + 2, the same number as its order.
ManualStep stepWithHarmonics(int count)
{
    ManualStep step;
    for (int k = 0; k < count; ++k) {
        Harmonic h;
        h.h = k + 2;
        step.addHarmonic(h);
    }
    return step;
}

// A test of one step in the step table's model; a line of the step is a row here.
Project oneStep(const ManualStep& step)
{
    Test test(QByteArray("t"));
    test.addStep(step);
    Project project;
    project.tests = {test};
    project.activeTestIndex = 0;
    return project;
}

// Holds the project, its model and a direct way to the step, so a test can compare what the table
// shows with what the step really stores.
struct OneStep {
    explicit OneStep(const ManualStep& initial) : project(oneStep(initial)) {}

    QModelIndex index(int line, int column) const { return model.lineIndex(0, line, column); }
    // The step's lines: the fundamental, the phases and its harmonics.
    int lines() const { return 1 + model.rowCount(model.index(0, 0)); }

    // The order of these three members matters: the model is built on the address of the project,
    // and the reference is bound to a step inside it. Replacing the project's tests would leave
    // the reference dangling.
    Project project;
    StepsModel model{&project};
    ManualStep& step = *project.tests[0].step(0);
};

// The step with the delegate that edits it, as the step table's view uses them.
struct Fixture : OneStep {
    using OneStep::OneStep;

    // Makes and fills an editor in the two calls a view would use. A null result means that the
    // cell cannot be edited. The callers hold the editor in a unique_ptr declared after the
    // fixture, so it is deleted first and leaves its parent's list of children before the parent
    // goes.
    QWidget* editor(int row, int column)
    {
        const QModelIndex index = this->index(row, column);
        QWidget* widget = delegate.createEditor(&parent, QStyleOptionViewItem(), index);
        if (widget)
            delegate.setEditorData(widget, index);
        return widget;
    }

    // Writes straight through the delegate, with no view between, so the test alone decides when a
    // commit happens and an unfinished text can be committed without Return.
    void commit(QWidget* editor, int row, int column)
    {
        delegate.setModelData(editor, &model, index(row, column));
    }

    QVariant shown(int row, int column) const { return index(row, column).data(); }

    StepItemDelegate delegate;
    QWidget parent;
};

QStringList entries(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Sends keys instead of setting a value, so the text passes the spin box's validation character by
// character, as a user's would. With an empty text only the Backspace is sent, which leaves the
// field empty.
void typeInto(QAbstractSpinBox* spin, const QString& text)
{
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, text);
}

// Counts the polishing of spin boxes, which every newly created spin box goes through before it
// can give a size hint.
class SpinBoxPolishCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of other objects too, so only
        // the polishing of a spin box may count.
        if (event->type() == QEvent::Polish && qobject_cast<QAbstractSpinBox*>(watched))
            ++count;
        // False lets the event go on to its widget; the counter only watches.
        return false;
    }
};

} // namespace

// Qt Test runs initTestCase() once before the others, then each slot once for every row that the
// slot of the same name ending in _data supplies.
class TestStepEditors : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void editorRanges_data();
    void editorRanges();
    void listEditors();
    void editorDataFromCell_data();
    void editorDataFromCell();
    void typedValuesReachTheStep_data();
    void typedValuesReachTheStep();
    void emptyFieldInView_data();
    void emptyFieldInView();
    void smoothTimeoutLimit_data();
    void smoothTimeoutLimit();
    void changeChoiceLimitsTimeout_data();
    void changeChoiceLimitsTimeout();
    void harmonicOrderList_data();
    void harmonicOrderList();
    void orderChoice();
    void orderCommitWithoutEntryWritesNothing_data();
    void orderCommitWithoutEntryWritesNothing();
    void harmonicsCountChoice();
    void harmonicsCountBeyondListIsKept();
    void editorCoversCell();
    void plainDelegate();
    void listDelegate_data();
    void listDelegate();
    void fileDelegate();
    void resultsCellsMakeRoom();
    void otherCellsAreSpinBoxHigh();
    void sizeHintCreatesNoWidgets();
};

void TestStepEditors::initTestCase()
{
    // A language with a decimal comma: the step editors must still take a point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The kind column decides which checks run. For "none" and "list" the numbers are fillers that the
// test never reads.
void TestStepEditors::editorRanges_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");

    auto none = [](const char* name, int row, int column) {
        QTest::newRow(name) << row << column << QStringLiteral("none") << 0.0 << 0.0 << 0.0 << 0;
    };
    auto list = [](const char* name, int row, int column) {
        QTest::newRow(name) << row << column << QStringLiteral("list") << 0.0 << 0.0 << 0.0 << 0;
    };
    // Phase currents and their harmonics share one range, 0 to 31500 in whole amperes, and are the
    // only cells here with an integer box.
    auto integer = [](const char* name, int row, int column) {
        QTest::newRow(name) << row << column << QStringLiteral("int") << 0.0 << 31500.0 << 1.0
                            << 0;
    };
    auto decimal = [](const char* name, int row, int column, double min, double max,
                      double step, int decimals) {
        QTest::newRow(name) << row << column << QStringLiteral("decimal") << min << max << step
                            << decimals;
    };

    none("number", 0, 0);
    integer("Ia", 0, 1);
    integer("Ic", 0, 3);
    decimal("Ua+", 0, 4, 0, 45, 0.1, 2);
    decimal("Uc-", 0, 9, 0, 45, 0.1, 2);
    decimal("I0", 0, 10, 0, 80, 0.01, 2);
    decimal("frequency", 0, 11, 40, 1000, 0.01, 2);
    list("change", 0, 12);
    list("harmonics count", 0, 13);
    decimal("transition condition", 0, 14, 0.1, 100, 0.1, 3);
    none("times", 0, 15);
    none("states", 0, 16);
    none("I1", 0, 17);
    none("U2-", 0, 24);
    none("phase row number", 1, 0);
    // Phases use the decimal box with no decimals, not the integer one, so a test has to expect a
    // double from their editors.
    decimal("phase Ia", 1, 1, -180, 180, 1, 0);
    decimal("phase Uc-", 1, 9, -180, 180, 1, 0);
    decimal("phase I0", 1, 10, -180, 180, 1, 0);
    none("phase row frequency", 1, 11);
    none("phase row change", 1, 12);
    none("phase row timeout", 1, 14);
    none("PI1", 1, 17);
    none("harmonic number", 2, 0);
    integer("harmonic 1 Ia", 2, 1);
    decimal("harmonic 1 Ub+", 2, 5, 0, 45, 0.1, 2);
    decimal("harmonic 1 I0", 2, 10, 0, 80, 0.01, 2);
    list("harmonic 1 order", 2, 11);
    none("harmonic change", 2, 12);
    none("harmonic count", 2, 13);
    none("harmonic results", 2, 15);
    none("harmonic components", 2, 20);
    integer("harmonic 5 Ib", 6, 2);
    decimal("harmonic 5 Ua-", 6, 7, 0, 45, 0.1, 2);
    list("harmonic 5 order", 6, 11);
    none("harmonic 6 Ia", 7, 1);
    none("harmonic 6 order", 7, 11);
}

// Makes the editor for one cell, checks its type, and for a spin box also its limits, step,
// decimals and what an emptied field turns into.
void TestStepEditors::editorRanges()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, kind);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(int, decimals);
    Fixture f(stepWithHarmonics(6));

    std::unique_ptr<QWidget> editor(f.editor(row, column));
    if (kind == QLatin1String("none")) {
        QVERIFY(!editor);
        return;
    }
    QVERIFY(editor);
    if (kind == QLatin1String("list")) {
        QCOMPARE(editor->metaObject()->className(), "QComboBox");
        return;
    }

    // Every spin box takes an emptied field as 0, or as its minimum when 0 is out of range.
    const double emptied = qBound(minimum, 0.0, maximum);
    // Return and the keypad's Enter are different keys and both must finish the entry. The same
    // box serves both passes.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* spin = qobject_cast<QAbstractSpinBox*>(editor.get());
        QVERIFY(spin);
        // The maximum goes in first, so the value expected after emptying cannot simply be the one
        // the box already had. For the frequency, 1000 is typed and cleared, and the key must then
        // give 40, since 0 lies below the minimum.
        typeInto(spin, QString::number(maximum, 'f', 0));
        typeInto(spin, QString());
        QVERIFY(spin->text().isEmpty());
        QTest::keyClick(spin, key);
        if (kind == QLatin1String("int")) {
            auto* box = qobject_cast<CustomSpinBox*>(spin);
            QVERIFY(box);
            QCOMPARE(box->minimum(), int(minimum));
            QCOMPARE(box->maximum(), int(maximum));
            QCOMPARE(box->singleStep(), int(step));
            QCOMPARE(box->value(), int(emptied));
        } else {
            auto* box = qobject_cast<CustomDoubleSpinBox*>(spin);
            QVERIFY(box);
            // The default locale is German by now, so this holds only if the box sets a locale of
            // its own.
            QCOMPARE(box->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
            QCOMPARE(box->decimals(), decimals);
            QCOMPARE(box->minimum(), minimum);
            QCOMPARE(box->maximum(), maximum);
            QCOMPARE(box->singleStep(), step);
            QCOMPARE(box->value(), emptied);
        }
    }
}

// The position of an entry carries its meaning, and other tests rely on it: change 0 is stepped
// and 1 smooth, a harmonics count equals its index, and index n of the orders stands for order n +
// 2.
void TestStepEditors::listEditors()
{
    ManualStep step = stepWithHarmonics(1);
    Fixture f(step);

    std::unique_ptr<QWidget> change(f.editor(0, 12));
    QCOMPARE(entries(qobject_cast<QComboBox*>(change.get())),
             (QStringList{"Ступенчатое", "Плавное"}));
    std::unique_ptr<QWidget> count(f.editor(0, 13));
    QCOMPARE(entries(qobject_cast<QComboBox*>(count.get())),
             (QStringList{"0", "1", "2", "3", "4", "5"}));
    std::unique_ptr<QWidget> order(f.editor(2, 11));
    // The list is asked for at 50 Hz, the frequency a new step has; the step here is left at that
    // default.
    QCOMPARE(entries(qobject_cast<QComboBox*>(order.get())),
             StepCells::harmonicOrders(50.0));
}

// For a list the expected value is the index of the current entry, for a spin box its value.
// Voltages are stored in volts and edited in kilovolts: 10500 becomes 10.5.
void TestStepEditors::editorDataFromCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("current") << 0 << 1 << QVariant(123);
    QTest::newRow("kilovolts") << 0 << 5 << QVariant(10.5);
    QTest::newRow("zero-sequence current") << 0 << 10 << QVariant(1.25);
    QTest::newRow("frequency") << 0 << 11 << QVariant(50.0);
    QTest::newRow("transition condition") << 0 << 14 << QVariant(2.5);
    QTest::newRow("phase") << 1 << 3 << QVariant(-30.0);
    QTest::newRow("change") << 0 << 12 << QVariant(1);
    QTest::newRow("harmonics count") << 0 << 13 << QVariant(3);
    QTest::newRow("order 3 at 50 Hz") << 2 << 11 << QVariant(1);
    // This harmonic's stored order is 0, which stands for no order of its own. Its place supplies
    // one: the second harmonic gets order 3, which is index 3 - 2 = 1.
    QTest::newRow("order taken from the row") << 3 << 11 << QVariant(1);
    // Order 25 at 50 Hz is 1250 Hz, while the list ends at order 20, so no entry is current.
    QTest::newRow("order not in the list") << 4 << 11 << QVariant(-1);
    QTest::newRow("harmonic kilovolts") << 2 << 4 << QVariant(0.3);
}

void TestStepEditors::editorDataFromCell()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, expected);
    // One step carries the values of all the rows, each in a different field, so an editor filled
    // from the wrong cell shows a wrong value.
    ManualStep step = stepWithHarmonics(3);
    step.currentARms = 123;
    step.voltageBRms = 10500;
    step.currentNullRms = 1.25f;
    step.timeout = 2.5f;
    step.currentCPhase = -30;
    step.isInterpolated = true;
    step.harmonics[0].h = 3;
    step.harmonics[0].voltageARms = 300;
    step.harmonics[1].h = 0;
    step.harmonics[2].h = 25; // 1250 Hz: beyond the list
    Fixture f(step);

    std::unique_ptr<QWidget> editor(f.editor(row, column));
    QVERIFY(editor);
    // The editor's class tells how to read it. The phase is set as a whole number but arrives in a
    // double box, so it is compared in the last branch.
    if (auto* combo = qobject_cast<QComboBox*>(editor.get()))
        QCOMPARE(combo->currentIndex(), expected.toInt());
    else if (auto* spin = qobject_cast<QSpinBox*>(editor.get()))
        QCOMPARE(spin->value(), expected.toInt());
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor.get()))
        QCOMPARE(spin->value(), expected.toDouble());
    else
        QFAIL("unexpected editor");
}

// The last column tells whether the commit may change the step. A refused entry must both leave
// the cell as it was and send no edited signal.
void TestStepEditors::typedValuesReachTheStep_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<bool>("stored");

    QTest::newRow("kilovolts with a point") << 0 << 4 << "12.5" << QVariant(12.5) << true;
    // 32.3 has no exact binary form, and multiplied by 1000 it falls a hair short of 32300.
    // Cutting it to whole volts would store 32299, so the conversion has to round.
    QTest::newRow("kilovolts, binary error") << 0 << 8 << "32.3" << QVariant(32.3) << true;
    QTest::newRow("current") << 0 << 2 << "31500" << QVariant(31500) << true;
    // Refused whole, not cut to "4000" or "-17": the cell keeps its value and nothing is written.
    QTest::newRow("current above the range") << 0 << 2 << "40000" << QVariant(7) << false;
    QTest::newRow("phase") << 1 << 5 << "-179" << QVariant(-179) << true;
    QTest::newRow("phase takes no fraction") << 1 << 5 << "-17.5" << QVariant(-30) << false;
    // Expected as a float because the step keeps one: 999.99 as a double is a slightly different
    // number.
    QTest::newRow("frequency") << 0 << 11 << "999.99" << QVariant(999.99f) << true;
    QTest::newRow("zero-sequence current") << 0 << 10 << "0.01" << QVariant(0.01f) << true;
    QTest::newRow("harmonic kilovolts") << 2 << 6 << "0.3" << QVariant(0.3) << true;
    QTest::newRow("harmonic current") << 2 << 1 << "15" << QVariant(15) << true;
    // 50 is allowed because the step is stepped; a smooth one may last no longer than 5 s.
    QTest::newRow("transition condition, stepped") << 0 << 14 << "50" << QVariant(50.0f) << true;
}

void TestStepEditors::typedValuesReachTheStep()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QVariant, shown);
    QFETCH(bool, stored);
    ManualStep step = stepWithHarmonics(1);
    // Values no row types, so a refused entry is recognised by the cell still showing 7 or -30.
    step.currentBRms = 7;
    step.voltageBPhase = -30;
    Fixture f(step);
    QSignalSpy spy(&f.model, &StepsModel::edited);

    std::unique_ptr<QWidget> editor(f.editor(row, column));
    typeInto(qobject_cast<QAbstractSpinBox*>(editor.get()), typed);
    // No Return is sent before this, so the commit itself has to take in the text still being
    // typed.
    f.commit(editor.get(), row, column);
    QCOMPARE(f.shown(row, column), shown);
    QCOMPARE(spy.count(), stored ? 1 : 0);
}

void TestStepEditors::emptyFieldInView_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("current, Return") << 0 << 1 << int(Qt::Key_Return) << QVariant(0);
    QTest::newRow("kilovolts, Enter") << 0 << 4 << int(Qt::Key_Enter) << QVariant(0.0);
    QTest::newRow("phase, Return") << 1 << 2 << int(Qt::Key_Return) << QVariant(0);
    QTest::newRow("frequency: minimum") << 0 << 11 << int(Qt::Key_Return) << QVariant(40.0f);
    QTest::newRow("transition condition: minimum")
        << 0 << 14 << int(Qt::Key_Return) << QVariant(0.1f);
    QTest::newRow("Escape keeps the value") << 0 << 4 << int(Qt::Key_Escape) << QVariant(6.3);
}

// Repeats the emptied field inside a real view, where the key has to pass through the delegate and
// the view's own commit instead of a direct call to setModelData.
void TestStepEditors::emptyFieldInView()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(QVariant, shown);
    ManualStep step;
    step.currentARms = 250;
    step.voltageARms = 6300;
    step.currentBPhase = 90;
    step.frequency = 60.0f;
    step.timeout = 3.0f;
    OneStep one(step);
    StepItemDelegate delegate;
    // Declared after the model and the delegate, the view is destroyed before both and never holds
    // a pointer to either once it is gone.
    StepsView view;
    view.setCellDelegate(&delegate);
    view.setModel(&one.model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.edit(one.index(row, column));
    auto* spin = view.findChild<QAbstractSpinBox*>();
    QVERIFY(spin);
    typeInto(spin, QString());
    QTest::keyClick(spin, Qt::Key(key));
    QCoreApplication::processEvents(); // the view commits on a queued call

    QCOMPARE(one.index(row, column).data(), shown);
}

void TestStepEditors::smoothTimeoutLimit_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<float>("stored");

    // Typed over 5 s, a smooth step's duration is refused and the step keeps its 1 s.
    QTest::newRow("smooth, 50 s") << true << "50" << 1.0f;
    QTest::newRow("smooth, 5.1 s") << true << "5.1" << 1.0f;
    // The limit itself is allowed; only a longer duration is refused.
    QTest::newRow("smooth, 5 s") << true << "5" << 5.0f;
    QTest::newRow("smooth, 4.5 s") << true << "4.5" << 4.5f;
    QTest::newRow("stepped, 50 s") << false << "50" << 50.0f;
}

void TestStepEditors::smoothTimeoutLimit()
{
    QFETCH(bool, smooth);
    QFETCH(QString, entered);
    QFETCH(float, stored);
    ManualStep step;
    step.isInterpolated = smooth;
    // None of the rows enters 1 s, so finding it afterwards means that the entry was refused and
    // not stored.
    step.timeout = 1.0f;
    Fixture f(step);

    std::unique_ptr<QWidget> editor(f.editor(0, 14));
    typeInto(qobject_cast<QAbstractSpinBox*>(editor.get()), entered);
    f.commit(editor.get(), 0, 14);
    QCOMPARE(f.step.timeout, stored);
}

// Choosing a smooth change cuts a duration that is too long down to 5 s, unlike typing one, which
// is refused. 10 s becomes 5 s and 3 s stays; going back to stepped changes no duration.
void TestStepEditors::changeChoiceLimitsTimeout_data()
{
    QTest::addColumn<bool>("smoothBefore");
    QTest::addColumn<float>("timeoutBefore");
    QTest::addColumn<int>("choice");
    QTest::addColumn<float>("timeoutAfter");

    QTest::newRow("stepped 10 s made smooth") << false << 10.0f << 1 << 5.0f;
    QTest::newRow("stepped 3 s made smooth") << false << 3.0f << 1 << 3.0f;
    QTest::newRow("smooth 5 s made stepped") << true << 5.0f << 0 << 5.0f;
    QTest::newRow("stepped 10 s kept stepped") << false << 10.0f << 0 << 10.0f;
    // The cut does not depend on the choice being new: committing the same entry again still
    // brings 5.5 s down to 5 s.
    QTest::newRow("smooth 5.5 s from a file kept smooth") << true << 5.5f << 1 << 5.0f;
}

void TestStepEditors::changeChoiceLimitsTimeout()
{
    QFETCH(bool, smoothBefore);
    QFETCH(float, timeoutBefore);
    QFETCH(int, choice);
    QFETCH(float, timeoutAfter);
    ManualStep step;
    step.isInterpolated = smoothBefore;
    step.timeout = timeoutBefore;
    Fixture f(step);

    std::unique_ptr<QWidget> editor(f.editor(0, 12));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    // The list has to open on the step's present change, or leaving it untouched would switch the
    // step.
    QCOMPARE(combo->currentIndex(), smoothBefore ? 1 : 0);
    combo->setCurrentIndex(choice);
    f.commit(editor.get(), 0, 12);
    QCOMPARE(f.step.isInterpolated, choice == 1);
    QCOMPARE(f.step.timeout, timeoutAfter);
}

// The orders run from 2 to the last whose frequency is at most 1000 Hz, so the count is the whole
// part of 1000 / f, less one. At 50 Hz that is 20 - 1 = 19; at 600 Hz only order 1 would fit, and
// nothing is left to offer.
void TestStepEditors::harmonicOrderList_data()
{
    QTest::addColumn<float>("frequency");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("50 Hz") << 50.0f << 19 << "2 - 100" << "20 - 1000";
    QTest::newRow("400 Hz") << 400.0f << 1 << "2 - 800" << "2 - 800";
    QTest::newRow("500 Hz") << 500.0f << 1 << "2 - 1000" << "2 - 1000";
    QTest::newRow("600 Hz") << 600.0f << 0 << QString() << QString();
    // 1000 / 49.5 is about 20.2, so the list ends at order 20, which is 20 × 49.5 = 990 Hz.
    QTest::newRow("fractional") << 49.5f << 19 << "2 - 99" << "20 - 990";
    QTest::newRow("zero") << 0.0f << 0 << QString() << QString();
    QTest::newRow("negative") << -50.0f << 0 << QString() << QString();
    // Only a file can hold such a frequency; the list stops at order 1000.
    QTest::newRow("far below the range") << 0.001f << 999 << "2 - 0.002" << "1000 - 1";
}

// An empty list is still a list: the editor is made even when there is no order to offer, and it
// then holds no entries.
void TestStepEditors::harmonicOrderList()
{
    QFETCH(float, frequency);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    ManualStep step = stepWithHarmonics(1);
    step.frequency = frequency;
    Fixture f(step);

    std::unique_ptr<QWidget> editor(f.editor(2, 11));
    const QStringList list = entries(qobject_cast<QComboBox*>(editor.get()));
    QCOMPARE(list.size(), count);
    if (count > 0) {
        QCOMPARE(list.first(), first);
        QCOMPARE(list.last(), last);
    }
}

void TestStepEditors::orderChoice()
{
    ManualStep step = stepWithHarmonics(2);
    Fixture f(step);
    QSignalSpy spy(&f.model, &StepsModel::edited);

    std::unique_ptr<QWidget> editor(f.editor(3, 11));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QCOMPARE(combo->currentText(), QStringLiteral("3 - 150"));
    combo->setCurrentIndex(4);
    f.commit(editor.get(), 3, 11);
    QCOMPARE(f.step.harmonics[1].h, 6);
    QCOMPARE(f.shown(3, 11), QVariant(QStringLiteral("6 - 300")));
    QCOMPARE(spy.count(), 1);
}

// Two ways to have no current entry: the list is empty, or the stored order lies past its end.
void TestStepEditors::orderCommitWithoutEntryWritesNothing_data()
{
    QTest::addColumn<float>("frequency");
    QTest::addColumn<int>("order");

    QTest::newRow("empty list at 600 Hz") << 600.0f << 4;
    QTest::newRow("order beyond the list") << 50.0f << 25;
}

// With no current entry the index is -1, which converted like any other index would store order 1.
// The commit must leave both the order and the edited signal alone.
void TestStepEditors::orderCommitWithoutEntryWritesNothing()
{
    QFETCH(float, frequency);
    QFETCH(int, order);
    ManualStep step = stepWithHarmonics(1);
    step.frequency = frequency;
    step.harmonics[0].h = order;
    Fixture f(step);
    QSignalSpy spy(&f.model, &StepsModel::edited);

    std::unique_ptr<QWidget> editor(f.editor(2, 11));
    QCOMPARE(qobject_cast<QComboBox*>(editor.get())->currentIndex(), -1);
    f.commit(editor.get(), 2, 11);
    QCOMPARE(f.step.harmonics[0].h, order);
    QCOMPARE(spy.count(), 0);
}

// Giving harmonics to a smooth step also makes it stepped, and both changes have to arrive as one
// edit.
void TestStepEditors::harmonicsCountChoice()
{
    ManualStep step;
    step.isInterpolated = true;
    step.timeout = 4.0f;
    Fixture f(step);
    QSignalSpy spy(&f.model, &StepsModel::edited);
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);

    std::unique_ptr<QWidget> editor(f.editor(0, 13));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QCOMPARE(combo->currentIndex(), 0);
    combo->setCurrentIndex(2);
    f.commit(editor.get(), 0, 13);
    QCOMPARE(f.step.harmonicsCount, 2);
    QVERIFY(!f.step.isInterpolated);
    // The fundamental, the phases and two harmonics make four lines.
    QCOMPARE(f.lines(), 4);
    // One edit, whose new lines come under the step.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(inserted.count(), 1);

    // The new rows offer the order list of the step's frequency.
    std::unique_ptr<QWidget> order(f.editor(3, 11));
    QCOMPARE(qobject_cast<QComboBox*>(order.get())->count(), 19);
    QCOMPARE(qobject_cast<QComboBox*>(order.get())->currentIndex(), 1);
}

void TestStepEditors::harmonicsCountBeyondListIsKept()
{
    // Seven harmonics come only from a file. The list has no entry for them, so leaving the
    // editor without a choice must not drop any of them.
    Fixture f(stepWithHarmonics(7));
    QSignalSpy spy(&f.model, &StepsModel::edited);

    std::unique_ptr<QWidget> editor(f.editor(0, 13));
    QCOMPARE(qobject_cast<QComboBox*>(editor.get())->currentIndex(), -1);
    f.commit(editor.get(), 0, 13);
    QCOMPARE(f.step.harmonicsCount, 7);
    QCOMPARE(spy.count(), 0);
}

// The rectangle lies away from the origin and has an arbitrary size, so an editor that took over
// only the size, or kept its own height, would not match.
void TestStepEditors::editorCoversCell()
{
    Fixture f(ManualStep{});
    std::unique_ptr<QWidget> editor(f.editor(0, 4));
    QStyleOptionViewItem option;
    option.rect = QRect(130, 47, 64, 23);

    f.delegate.updateEditorGeometry(editor.get(), option, f.index(0, 4));
    QCOMPARE(editor->geometry(), option.rect);
}

// Without any setting the delegate edits the text of a cell in a line edit, and its changes go
// back to the model as text.
void TestStepEditors::plainDelegate()
{
    QStandardItemModel model(1, 4);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Опыт 1")));
    QWidget parent;
    CustomItemDelegate delegate(&parent);
    QCOMPARE(delegate.mode(), CustomItemDelegate::Mode::Plain);
    const QModelIndex index = model.index(0, 0);

    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    QVERIFY(line);
    delegate.setEditorData(line, index);
    QCOMPARE(line->text(), QStringLiteral("Опыт 1"));
    line->setText(QStringLiteral("Опыт 2"));
    delegate.setModelData(line, &model, index);
    QCOMPARE(index.data().toString(), QStringLiteral("Опыт 2"));
}

// An entry is found by its exact text, case included. A cell holding "ib" or "IX" matches none, so
// the index is -1, and a commit then replaces the cell's text with an empty one. The list of
// orders differs here: without a choice it writes nothing.
void TestStepEditors::listDelegate_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("committed");

    QTest::newRow("exact entry") << "IB" << 2 << "IB";
    QTest::newRow("first entry") << "" << 0 << "";
    QTest::newRow("case differs") << "ib" << -1 << "";
    QTest::newRow("not listed") << "IX" << -1 << "";
}

void TestStepEditors::listDelegate()
{
    QFETCH(QString, cell);
    QFETCH(int, current);
    QFETCH(QString, committed);
    QStandardItemModel model(1, 3);
    model.setItem(0, 2, new QStandardItem(cell));
    QWidget parent;
    CustomItemDelegate delegate(&parent);
    delegate.setItems({QString(), QStringLiteral("IA"), QStringLiteral("IB")});
    QCOMPARE(delegate.mode(), CustomItemDelegate::Mode::List);
    const QModelIndex index = model.index(0, 2);

    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    QCOMPARE(entries(combo), (QStringList{QString(), "IA", "IB"}));
    delegate.setEditorData(combo, index);
    QCOMPARE(combo->currentIndex(), current);
    delegate.setModelData(combo, &model, index);
    QCOMPARE(index.data().toString(), committed);
}

// In file mode the delegate only keeps the directory, caption and filter for others to read. It
// makes no editor inside the cell.
void TestStepEditors::fileDelegate()
{
    QStandardItemModel model(1, 4);
    QWidget parent;
    CustomItemDelegate delegate(&parent);
    delegate.setFileMode(QStringLiteral("."), QStringLiteral("Открыть файл данных"),
                         QStringLiteral("COMTRADE (*.cfg)"));

    QCOMPARE(delegate.mode(), CustomItemDelegate::Mode::File);
    QCOMPARE(delegate.fileDirectory(), QStringLiteral("."));
    QCOMPARE(delegate.fileCaption(), QStringLiteral("Открыть файл данных"));
    QCOMPARE(delegate.fileFilter(), QStringLiteral("COMTRADE (*.cfg)"));
    QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 1)));
}

// The height of the results cells follows the number of records: one record takes one line, and
// from two on an empty line is added below them. Checked for the full number of records, for one
// and for two.
void TestStepEditors::resultsCellsMakeRoom()
{
    ManualStep step;
    for (int k = 0; k < kMaxBlockStates; ++k)
        step.addBlockState({0.1f * k, k % 2 == 1});
    OneStep one(step);
    StepItemDelegate delegate;
    StepsView view;
    view.setCellDelegate(&delegate);
    view.setModel(&one.model);
    // Lays the rows out anew before measuring, so the height does not come from an earlier or
    // still pending layout.
    const auto rowHeight = [&view, &one] {
        view.doItemsLayout();
        return view.visualRect(one.index(0, 1)).height();
    };

    const QFontMetrics metrics(view.font());
    // Between lines the spacing includes the leading, but the last line needs only its own height,
    // hence one spacing fewer than there are lines.
    const auto linesHigh = [&metrics](int lines) {
        return (lines - 1) * metrics.lineSpacing() + metrics.height();
    };
    // 100 records and one empty line below them, in the results cell as wide as the view has
    // it; the step's row is at least as high.
    QStyleOptionViewItem laidOut;
    laidOut.font = view.font();
    laidOut.rect = QRect(0, 0, view.columnWidth(15), 20);
    const int cellHeight = delegate.sizeHint(laidOut, one.index(0, 15)).height();
    // Bounded from both sides: 100 records and the empty line need 101 lines, and a cell of 102
    // would waste room.
    QVERIFY2(cellHeight >= linesHigh(101), qPrintable(QString::number(cellHeight)));
    QVERIFY(cellHeight < linesHigh(102));
    QVERIFY2(rowHeight() >= cellHeight, qPrintable(QString::number(rowHeight())));

    QStyleOptionViewItem option;
    option.font = view.font();
    option.rect = QRect(0, 0, 70, 20);
    const QSize times = delegate.sizeHint(option, one.index(0, 15));
    // The width is the one offered, 70 pixels; only the height depends on the records.
    QCOMPARE(times.width(), 70);
    QCOMPARE(delegate.sizeHint(option, one.index(0, 16)).height(), times.height());

    // One record: no extra line, and no cell of the row is higher than an editor.
    one.step.blockStatesCount = 1;
    // The count was changed directly in the step, with no signal from the model, so the hint has
    // to be worked out from the step at each call.
    QCOMPARE(delegate.sizeHint(option, one.index(0, 15)).height(),
             metrics.boundingRect(QStringLiteral("0.000")).height());
    for (int column : {15, 16}) {
        laidOut.rect = QRect(0, 0, view.columnWidth(column), 20);
        QVERIFY(delegate.sizeHint(laidOut, one.index(0, column)).height() <= QSpinBox().minimumSizeHint().height());
    }

    // Two records: two lines and the empty one.
    one.step.blockStatesCount = 2;
    // Both result columns grow alike, so the second one is enough to check here.
    const int threeLines = delegate.sizeHint(option, one.index(0, 16)).height();
    QVERIFY(threeLines >= linesHigh(3) && threeLines < linesHigh(4));
}

// Despite its two records the step keeps every other cell at the size of a spin box. That includes
// columns 15 and 16 on the phase and harmonic lines, since the records belong to the fundamental
// line alone.
void TestStepEditors::otherCellsAreSpinBoxHigh()
{
    ManualStep step = stepWithHarmonics(1);
    step.addBlockState({0.0f, true});
    step.addBlockState({1.0f, false});
    OneStep one(step);
    StepItemDelegate delegate;
    const QSize spinBox = QSpinBox().minimumSizeHint();
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 64, 20);

    for (const auto& cell : {qMakePair(0, 0), qMakePair(0, 4), qMakePair(0, 14), qMakePair(0, 17),
                             qMakePair(1, 15), qMakePair(2, 16), qMakePair(2, 11)})
        QCOMPARE(delegate.sizeHint(option, one.index(cell.first, cell.second)), spinBox);
}

// A view asks for size hints very often, so a spin box made for each would be costly. The first
// call may make one to measure; the next 200, over two lines and ten columns, must make none.
void TestStepEditors::sizeHintCreatesNoWidgets()
{
    ManualStep step;
    OneStep one(step);
    // A new delegate has nothing measured yet. If the size were shared by all delegates, an
    // earlier test would already have fetched it and the first call would make no spin box.
    StepItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 64, 20);
    SpinBoxPolishCounter counter;
    qApp->installEventFilter(&counter);

    delegate.sizeHint(option, one.index(0, 1));
    const int first = counter.count;
    for (int k = 0; k < 200; ++k)
        delegate.sizeHint(option, one.index(k % 2, 1 + k % 10));
    qApp->removeEventFilter(&counter);

    // Guards the comparison below: a counter that saw nothing would hold 0 both times, and the
    // test would pass without proving anything.
    QVERIFY2(first >= 1, "the counter sees a spin box being made");
    QCOMPARE(counter.count, first);
}

// The editors are widgets, so the tests need a full QApplication, which this macro creates.
QTEST_MAIN(TestStepEditors)
#include "tst_stepeditors.moc"
