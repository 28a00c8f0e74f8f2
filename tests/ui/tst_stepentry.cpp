// Entering values in a step's table as in a spreadsheet: typing on a cell starts editing it,
// Enter stores and moves down, Tab stores and moves right, a comma is a decimal point, and a
// value the cell cannot hold is refused where it is typed instead of being cut.

#include "ui/cellentry.h"
#include "ui/manualmodel.h"
#include "ui/manualmodelitemdelegate.h"
#include "ui/stepview.h"

#include <QAbstractSpinBox>
#include <QtTest>

namespace {

// The editor open in the view; one closed before is hidden until it is deleted.
QAbstractSpinBox* openEditor(const StepView& view)
{
    for (QAbstractSpinBox* editor : view.findChildren<QAbstractSpinBox*>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// One step's view with its model and delegate, shown and with the focus.
struct Entry {
    Entry() : model(0, &step, -1)
    {
        step.voltageARms = 1000;
        step.timeout = 1.0f;
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(1400, 200);
        view.show();
    }

    // Selects the cell and types `text` on it, as a user who does not double-click first.
    QAbstractSpinBox* type(int row, int column, const QString& text)
    {
        view.setCurrentIndex(model.index(row, column));
        QTest::keyClick(&view, text.at(0).toLatin1());
        QAbstractSpinBox* editor = openEditor(view);
        if (editor)
            QTest::keyClicks(editor, text.mid(1));
        return editor;
    }

    ManualStep step;
    ManualModel model;
    ManualModelItemDelegate delegate;
    StepView view;
};

bool editing(const StepView& view)
{
    return openEditor(view) != nullptr;
}

QString refusalOf(const QAbstractSpinBox* editor)
{
    return editor->property(ManualModelItemDelegate::kRefusalProperty).toString();
}

} // namespace

class TestStepEntry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusalRule_data();
    void refusalRule();
    void typedValueIsStoredWithEnter_data();
    void typedValueIsStoredWithEnter();
    void enterMovesDownTabMovesRight();
    void valueThatDoesNotFitIsRefusedVisibly_data();
    void valueThatDoesNotFitIsRefusedVisibly();
};

void TestStepEntry::initTestCase()
{
    // A system language with a decimal comma changes nothing: both separators are taken.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestStepEntry::refusalRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("fits, comma") << "5,77" << 0.0 << 45.0 << 2 << "";
    QTest::newRow("fits, point") << "0.125" << 0.1 << 100.0 << 3 << "";
    QTest::newRow("too precise") << "5,777" << 0.0 << 45.0 << 2 << "Не больше 2 знаков после запятой";
    QTest::newRow("whole only") << "1.5" << 0.0 << 31500.0 << 0 << "Здесь только целые значения";
    QTest::newRow("above") << "46" << 0.0 << 45.0 << 2 << "Допустимы значения от 0 до 45";
    QTest::newRow("below") << "0.05" << 0.1 << 100.0 << 3 << "Допустимы значения от 0.1 до 100";
    QTest::newRow("no number") << "5a" << 0.0 << 45.0 << 2 << "Введите число";
}

void TestStepEntry::refusalRule()
{
    QFETCH(QString, text);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(QString, refusal);
    QCOMPARE(CellEntry::refusal(text, minimum, maximum, decimals), refusal);
}

void TestStepEntry::typedValueIsStoredWithEnter_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    // Kilovolts to 0.01 kV, stored in whole volts.
    QTest::newRow("kV with a comma") << 0 << 4 << "5,77" << 5770.0;
    QTest::newRow("kV with a point") << 0 << 4 << "5.77" << 5770.0;
    QTest::newRow("kV, 10 V") << 0 << 7 << "0,01" << 10.0;
    // Durations to the millisecond.
    QTest::newRow("duration") << 0 << 14 << "0.125" << 0.125;
    QTest::newRow("duration, comma") << 0 << 14 << "2,5" << 2.5;
    QTest::newRow("current") << 0 << 1 << "250" << 250.0;
    QTest::newRow("phase") << 1 << 2 << "-120" << -120.0;
}

void TestStepEntry::typedValueIsStoredWithEnter()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    Entry entry;
    QAbstractSpinBox* editor = entry.type(row, column, typed);
    QVERIFY(editor);
    QCOMPARE(refusalOf(editor), QString());
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editing(entry.view));
    const ManualStep& step = entry.step;
    double value = 0.0;
    switch (column) {
    case 1: value = step.currentARms; break;
    case 2: value = step.currentBPhase; break;
    case 4: value = step.voltageARms; break;
    case 7: value = step.voltageRRms; break;
    case 14: value = step.timeout; break;
    default: QFAIL("no such column here");
    }
    QCOMPARE(value, stored);
}

void TestStepEntry::enterMovesDownTabMovesRight()
{
    Entry entry;
    QSignalSpy below(&entry.view, &StepView::leftBelow);
    QAbstractSpinBox* editor = entry.type(0, 1, QStringLiteral("7"));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    QTRY_COMPARE(entry.view.currentIndex(), entry.model.index(0, 2));
    QCOMPARE(entry.step.currentARms, 7);
    // Tab only moves: no editor opens on the next cell.
    QTRY_VERIFY(!editing(entry.view));

    editor = entry.type(0, 2, QStringLiteral("8"));
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE(entry.view.currentIndex(), entry.model.index(1, 2));
    QCOMPARE(entry.step.currentBRms, 8);

    // Enter in the step's last row goes on in the next step, which the step table shows below.
    editor = entry.type(1, 2, QStringLiteral("9"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(below.count(), 1);
    QCOMPARE(below.at(0).at(0).toInt(), 2);
    QCOMPARE(entry.step.currentBPhase, 9);
}

void TestStepEntry::valueThatDoesNotFitIsRefusedVisibly_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<double>("stored");
    // What fits stays in the editor and is stored; the refused key is not.
    QTest::newRow("kV, third decimal") << 4 << "5,777" << "Не больше 2 знаков после запятой" << 5770.0;
    QTest::newRow("kV above 45") << 4 << "46" << "Допустимы значения от 0 до 45" << 4000.0;
    QTest::newRow("current above 31500") << 1 << "40000" << "Допустимы значения от 0 до 31500" << 4000.0;
    QTest::newRow("duration, fourth decimal") << 14 << "0.1255" << "Не больше 3 знаков после запятой" << 0.125;
}

void TestStepEntry::valueThatDoesNotFitIsRefusedVisibly()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(double, stored);
    Entry entry;
    QAbstractSpinBox* editor = entry.type(0, column, typed);
    QVERIFY(editor);
    QCOMPARE(refusalOf(editor), refusal);
    QVERIFY(!editor->styleSheet().isEmpty());
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editing(entry.view));
    const double value = column == 1 ? entry.step.currentARms : column == 4 ? entry.step.voltageARms : entry.step.timeout;
    QCOMPARE(value, stored);
}

QTEST_MAIN(TestStepEntry)
#include "tst_stepentry.moc"
