// Entering values in a step's table as in a spreadsheet: typing on a cell starts editing it,
// Enter stores and moves down, Tab stores and moves right, a comma is a decimal point as a point
// is, and a text the cell cannot hold exactly is refused whole where it is typed: the editor
// stays open with the text and says why, and the step keeps its value.

#include "ui/entry/cellentry.h"
#include "model/project.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepitemdelegate.h"
#include "ui/steps/stepsview.h"
#include "ui/entry/typedentry.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <cmath>

namespace {

// Columns of a step's table.
constexpr int kIa = 1;
constexpr int kUa = 4;
constexpr int kUr = 7;
constexpr int kI0 = 10;
constexpr int kF = 11;
constexpr int kDuration = 14;
constexpr int kExpectedTime = 26;

// The editor open in the view; one closed before is hidden until it is deleted.
QAbstractSpinBox* openEditor(const StepsView& view)
{
    for (QAbstractSpinBox* editor : view.findChildren<QAbstractSpinBox*>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// Keys with the text of each character, the typographic minus too, which QTest's own typing
// cannot give.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const QString one(c);
        const auto key = c.unicode() < 0x80 ? Qt::Key(one.toUpper().at(0).unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, one, Qt::NoModifier);
    }
}

// A test of two steps in the step table's view with its model and delegate, shown and with the
// focus; the first step is the one typed into.
Project twoSteps()
{
    Test test(QByteArray("t"));
    test.addStep();
    test.addStep();
    Project project;
    project.tests = {test};
    project.activeTestIndex = 0;
    return project;
}

struct Entry {
    Entry()
    {
        step.currentARms = 3;
        step.voltageARms = 1000;
        step.voltageRRms = 2000;
        step.currentNullRms = 0.5f;
        step.frequency = 50.0f;
        step.timeout = 1.0f;
        step.currentBPhase = -120;
        step.expectedChange = ExpectedChange::Trip;
        step.expectedTime = 0.2;
        view.setCellDelegate(&delegate);
        view.setModel(&model);
        view.resize(1400, 200);
        view.show();
    }

    // Selects the cell and types `text` on it, as a user who does not double-click first; an
    // empty text is typed by opening the editor with F2 and deleting what it shows.
    QAbstractSpinBox* type(int row, int column, const QString& text)
    {
        view.setCurrentIndex(cell(row, column));
        if (text.isEmpty()) {
            QTest::keyClick(&view, Qt::Key_F2);
            QAbstractSpinBox* editor = openEditor(view);
            if (editor) {
                editor->selectAll();
                QTest::keyClick(editor, Qt::Key_Backspace);
            }
            return editor;
        }
        typeText(&view, text.left(1));
        QAbstractSpinBox* editor = openEditor(view);
        if (editor)
            typeText(editor, text.mid(1));
        return editor;
    }

    // The value the step holds for a cell, in the unit it is stored in.
    double stored(int row, int column) const
    {
        switch (row * 100 + column) {
        case kIa: return step.currentARms;
        case kUa: return step.voltageARms;
        case kUr: return step.voltageRRms;
        case kI0: return step.currentNullRms;
        case kF: return step.frequency;
        case kDuration: return step.timeout;
        case kExpectedTime: return step.expectedTime;
        case 100 + 2: return step.currentBPhase;
        default: return std::nan("");
        }
    }

    // A line of the first step.
    QModelIndex cell(int line, int column) const { return model.lineIndex(0, line, column); }

    Project project = twoSteps();
    StepsModel model{&project};
    ManualStep& step = *project.tests[0].step(0);
    StepItemDelegate delegate;
    StepsView view;
};

bool editing(const StepsView& view)
{
    return openEditor(view) != nullptr;
}

QString refusalOf(const QAbstractSpinBox* editor)
{
    return editor->property(TypedEntry::kRefusalProperty).toString();
}

// The note that shows the reason beside the editor, when it shows.
const QLabel* shownNote(const QWidget& window)
{
    for (const QLabel* note : window.findChildren<QLabel*>(QStringLiteral("typedEntryRefusal"))) {
        if (note->isVisible())
            return note;
    }
    return nullptr;
}

QString editorText(const QAbstractSpinBox* editor)
{
    return editor->findChild<QLineEdit*>()->text();
}

} // namespace

class TestStepEntry : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void readingRule_data();
    void readingRule();
    void typedTextIsStoredOrRefused_data();
    void typedTextIsStoredOrRefused();
    void typedValueIsStoredWithEnter_data();
    void typedValueIsStoredWithEnter();
    void enterMovesDownTabMovesRight();
    void refusedTextOutlastsWhatWouldPutItBack_data();
    void refusedTextOutlastsWhatWouldPutItBack();
    void textOnTheWayShowsNoReasonUntilEnter();
    void smoothStepDurationIsRefusedAboveFiveSeconds();
    void storedValueTheEditorCannotHoldShowsAsItIs();
};

void TestStepEntry::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

// The rule itself, without an editor: what a text reads as, and the reason, word for word.
void TestStepEntry::readingRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("incomplete");
    QTest::newRow("comma") << "5,77" << 0.0 << 45.0 << 2 << "кВ" << true << 5.77 << "" << false;
    QTest::newRow("point") << "0.125" << 0.1 << 100.0 << 3 << "с" << true << 0.125 << "" << false;
    QTest::newRow("trailing separator") << "7," << 0.0 << 31500.0 << 0 << "А" << true << 7.0 << "" << false;
    QTest::newRow("no whole digits") << ",5" << 0.0 << 45.0 << 2 << "кВ" << true << 0.5 << "" << false;
    QTest::newRow("typographic minus") << "\u2212120" << -180.0 << 180.0 << 0 << "°" << true << -120.0 << "" << false;
    QTest::newRow("spaces round it") << " 12 " << 0.0 << 31500.0 << 0 << "А" << true << 12.0 << "" << false;
    QTest::newRow("the bounds themselves") << "45,00" << 0.0 << 45.0 << 2 << "кВ" << true << 45.0 << "" << false;
    QTest::newRow("minus zero") << "-0" << 0.0 << 45.0 << 2 << "кВ" << true << 0.0 << "" << false;
    QTest::newRow("fraction in whole amperes")
        << "2,5" << 0.0 << 31500.0 << 0 << "А" << false << 0.0
        << "Только целые значения: от 0 до 31500 А, точность 1 А" << false;
    QTest::newRow("thousands with a comma are no thousand")
        << "1,000" << 0.0 << 31500.0 << 0 << "А" << false << 0.0
        << "Только целые значения: от 0 до 31500 А, точность 1 А" << false;
    QTest::newRow("one place too many")
        << "5,777" << 0.0 << 45.0 << 2 << "кВ" << false << 0.0
        << "Не больше 2 знаков после запятой: от 0 до 45 кВ, точность 0.01 кВ" << false;
    QTest::newRow("one place kept")
        << "2,55" << 0.0 << 100.0 << 1 << "%" << false << 0.0
        << "Не больше одного знака после запятой: от 0 до 100 %, точность 0.1 %" << false;
    QTest::newRow("above") << "46" << 0.0 << 45.0 << 2 << "кВ" << false << 0.0
                           << "Вне пределов: от 0 до 45 кВ, точность 0.01 кВ" << false;
    QTest::newRow("below") << "0.05" << 0.1 << 100.0 << 3 << "с" << false << 0.0
                           << "Вне пределов: от 0.1 до 100 с, точность 0.001 с" << true;
    QTest::newRow("degrees below") << "-181" << -180.0 << 180.0 << 0 << "°" << false << 0.0
                                   << "Вне пределов: от -180° до 180°, точность 1°" << false;
    QTest::newRow("letters") << "5a" << 0.0 << 45.0 << 2 << "кВ" << false << 0.0
                             << "«5a» — не число: от 0 до 45 кВ, точность 0.01 кВ" << false;
    QTest::newRow("exponent") << "1e3" << 0.0 << 31500.0 << 0 << "А" << false << 0.0
                              << "«1e3» — не число: от 0 до 31500 А, точность 1 А" << false;
    QTest::newRow("two separators") << "1.2.3" << 0.0 << 45.0 << 2 << "кВ" << false << 0.0
                                    << "«1.2.3» — не число: от 0 до 45 кВ, точность 0.01 кВ" << false;
    QTest::newRow("group space") << "1 000" << 0.0 << 31500.0 << 0 << "А" << false << 0.0
                                 << "«1 000» — не число: от 0 до 31500 А, точность 1 А" << false;
    QTest::newRow("sign alone") << "-" << -180.0 << 180.0 << 0 << "°" << false << 0.0
                                << "«-» — не число: от -180° до 180°, точность 1°" << true;
    QTest::newRow("empty, no stand-in") << "" << 1.0 << 20.0 << 2 << "В/кА" << false << 0.0
                                        << "Введите число: от 1 до 20 В/кА, точность 0.01 В/кА" << true;
    // On the way to 40 Hz or to 0,5 kV; not so below a negative bound or above a limit.
    QTest::newRow("first digit of a frequency") << "4" << 40.0 << 1000.0 << 2 << "Гц" << false << 0.0
                                                << "Вне пределов: от 40 до 1000 Гц, точность 0.01 Гц" << true;
    QTest::newRow("separator alone") << "," << 0.0 << 45.0 << 2 << "кВ" << false << 0.0
                                     << "«,» — не число: от 0 до 45 кВ, точность 0.01 кВ" << true;
    QTest::newRow("all places typed below") << "0.099" << 0.1 << 100.0 << 3 << "с" << false << 0.0
                                            << "Вне пределов: от 0.1 до 100 с, точность 0.001 с" << false;
}

void TestStepEntry::readingRule()
{
    QFETCH(QString, text);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(QString, unit);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    QFETCH(QString, refusal);
    QFETCH(bool, incomplete);
    const CellEntry::Reading reading = CellEntry(minimum, maximum, decimals, unit).read(text);
    QCOMPARE(reading.accepted, accepted);
    QCOMPARE(reading.refusal, refusal);
    QCOMPARE(reading.incomplete, incomplete);
    if (accepted)
        QCOMPARE(reading.value, value);
}

// (cell, typed text, locale) -> what the step stores, or the refusal and its reason, through
// the real editor of the cell and Enter. The step's values before: Ia 3 A, Ua 1 kV, Ur 2 kV,
// I0 0.5 A, 50 Hz, 1 s, phase Ib -120°.
void TestStepEntry::typedTextIsStoredOrRefused_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // In the unit the step keeps: A, V, Hz, s, degrees.
    QTest::addColumn<double>("stored");
    QTest::addColumn<QStringList>("reason");

    const QStringList wholeAmperes{"Только целые значения", "точность 1 А", "от 0 до 31500 А"};
    for (const char* locale : {"ru_RU", "C"}) {
        const auto row = [locale](const char* name) -> QTestData& { return QTest::addRow("%s, %s", locale, name); };
        row("Ia 2,5") << locale << 0 << kIa << "2,5" << false << 3.0 << wholeAmperes;
        row("Ia 2.5") << locale << 0 << kIa << "2.5" << false << 3.0 << wholeAmperes;
        row("Ia 7") << locale << 0 << kIa << "7" << true << 7.0 << QStringList();
        row("Ia 40000") << locale << 0 << kIa << "40000" << false << 3.0
                        << QStringList{"Вне пределов", "до 31500 А"};
        row("Ia 1,000") << locale << 0 << kIa << "1,000" << false << 3.0 << wholeAmperes;
        row("Ia 5a") << locale << 0 << kIa << "5a" << false << 3.0 << QStringList{"«5a» — не число"};
        // Kilovolts typed, whole volts stored: 2.5 kV is 2500 V.
        row("Ua 2,5") << locale << 0 << kUa << "2,5" << true << 2500.0 << QStringList();
        row("Ua 2.5") << locale << 0 << kUa << "2.5" << true << 2500.0 << QStringList();
        row("Ur 0,01") << locale << 0 << kUr << "0,01" << true << 10.0 << QStringList();
        row("Ua 46") << locale << 0 << kUa << "46" << false << 1000.0 << QStringList{"Вне пределов", "до 45 кВ"};
        row("Ua 5,777") << locale << 0 << kUa << "5,777" << false << 1000.0
                        << QStringList{"Не больше 2 знаков", "точность 0.01 кВ"};
        row("I0 0,01") << locale << 0 << kI0 << "0,01" << true << double(0.01f) << QStringList();
        row("F 50,5") << locale << 0 << kF << "50,5" << true << 50.5 << QStringList();
        row("F 39") << locale << 0 << kF << "39" << false << 50.0 << QStringList{"Вне пределов", "от 40 до 1000 Гц"};
        row("duration 0,125") << locale << 0 << kDuration << "0,125" << true << 0.125 << QStringList();
        row("duration 0,1255") << locale << 0 << kDuration << "0,1255" << false << 1.0
                               << QStringList{"Не больше 3 знаков", "точность 0.001 с"};
        row("duration 150") << locale << 0 << kDuration << "150" << false << 1.0
                            << QStringList{"Вне пределов", "до 100 с"};
        row("expected time 0.0125") << locale << 0 << kExpectedTime << "0.0125" << false << 0.2
                                    << QStringList{"Не больше 3 знаков", "точность 0.001 с"};
        row("phase -17,5") << locale << 1 << 2 << "-17,5" << false << -120.0
                           << QStringList{"Только целые значения", "точность 1°"};
        row("phase -30") << locale << 1 << 2 << "-30" << true << -30.0 << QStringList();
        // An emptied field stores 0, or the bound nearest to it where 0 is out of range.
        row("Ia empty") << locale << 0 << kIa << "" << true << 0.0 << QStringList();
        row("F empty") << locale << 0 << kF << "" << true << 40.0 << QStringList();
        row("duration empty") << locale << 0 << kDuration << "" << true << double(0.1f) << QStringList();
    }
}

void TestStepEntry::typedTextIsStoredOrRefused()
{
    QFETCH(QString, locale);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(double, stored);
    QFETCH(QStringList, reason);
    QLocale::setDefault(QLocale(locale));
    Entry entry;
    QAbstractSpinBox* editor = entry.type(row, column, typed);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    if (accepted) {
        QTRY_VERIFY(!editing(entry.view));
        QCOMPARE(entry.stored(row, column), stored);
        return;
    }
    // Refused whole: the editor stays open with the text as typed, says why beside itself, and
    // the step keeps what it held.
    QCoreApplication::processEvents();
    QCOMPARE(openEditor(entry.view), editor);
    QCOMPARE(editorText(editor), typed);
    for (const QString& part : reason)
        QVERIFY2(refusalOf(editor).contains(part), qPrintable(refusalOf(editor)));
    QVERIFY(!editor->styleSheet().isEmpty());
    QCOMPARE(editor->toolTip(), refusalOf(editor));
    const QLabel* note = shownNote(entry.view);
    QVERIFY(note);
    QCOMPARE(note->text(), refusalOf(editor));
    QCOMPARE(entry.stored(row, column), stored);
    // Escape gives the edit up; nothing was stored.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!editing(entry.view));
    QVERIFY(!shownNote(entry.view));
    QCOMPARE(entry.stored(row, column), stored);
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
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Entry entry;
    QAbstractSpinBox* editor = entry.type(row, column, typed);
    QVERIFY(editor);
    QCOMPARE(refusalOf(editor), QString());
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editing(entry.view));
    QCOMPARE(entry.stored(row, column), stored);
}

void TestStepEntry::enterMovesDownTabMovesRight()
{
    Entry entry;
    QAbstractSpinBox* editor = entry.type(0, 1, QStringLiteral("7"));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    QTRY_COMPARE(entry.view.currentIndex(), entry.cell(0, 2));
    QCOMPARE(entry.step.currentARms, 7);
    // Tab only moves: no editor opens on the next cell.
    QTRY_VERIFY(!editing(entry.view));

    editor = entry.type(0, 2, QStringLiteral("8"));
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE(entry.view.currentIndex(), entry.cell(1, 2));
    QCOMPARE(entry.step.currentBRms, 8);

    // Enter in the step's last row goes on in the next step, which the step table shows below.
    editor = entry.type(1, 2, QStringLiteral("9"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(entry.view.currentIndex(), entry.model.lineIndex(1, 0, 2));
    QCOMPARE(entry.step.currentBPhase, 9);
}

// Whatever the toolkit's spin box does to a text it does not take (Tab and leaving store the
// previous value, arrows step from it, a window losing the activation puts it back) leaves a
// refused text as typed, and stores nothing.
void TestStepEntry::refusedTextOutlastsWhatWouldPutItBack_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("Tab") << "tab";
    QTest::newRow("arrow up") << "up";
    QTest::newRow("focus to another widget") << "focus";
    QTest::newRow("window deactivated") << "deactivate";
}

void TestStepEntry::refusedTextOutlastsWhatWouldPutItBack()
{
    QFETCH(QString, what);
    Entry entry;
    QLineEdit elsewhere;
    elsewhere.show();
    QAbstractSpinBox* editor = entry.type(0, kIa, QStringLiteral("2,5"));
    QVERIFY(editor);
    if (what == QLatin1String("tab")) {
        QTest::keyClick(editor, Qt::Key_Tab);
    } else if (what == QLatin1String("up")) {
        QTest::keyClick(editor, Qt::Key_Up);
    } else if (what == QLatin1String("focus")) {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(editor, &out);
    } else {
        QEvent deactivated(QEvent::ActivationChange);
        QCoreApplication::sendEvent(editor, &deactivated);
    }
    QCoreApplication::processEvents();
    QCOMPARE(openEditor(entry.view), editor);
    QCOMPARE(editorText(editor), QStringLiteral("2,5"));
    QVERIFY(refusalOf(editor).startsWith(QStringLiteral("Только целые значения")));
    QVERIFY(shownNote(entry.view));
    QCOMPARE(entry.step.currentARms, 3);
    // Mended, the text is taken and the note goes.
    editor->selectAll();
    typeText(editor, QStringLiteral("25"));
    QVERIFY(!shownNote(entry.view));
    QCOMPARE(refusalOf(editor), QString());
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editing(entry.view));
    QCOMPARE(entry.step.currentARms, 25);
}

// While a number is being typed, what can still become one the cell takes is not flagged; the
// reason shows at once for what cannot, and on Enter for what was left unfinished.
void TestStepEntry::textOnTheWayShowsNoReasonUntilEnter()
{
    Entry entry;
    QAbstractSpinBox* editor = entry.type(1, 2, QStringLiteral("-"));
    QVERIFY(editor);
    QCoreApplication::processEvents();
    QCOMPARE(refusalOf(editor), QString());
    QVERIFY(!shownNote(entry.view));
    typeText(editor, QStringLiteral("12,"));
    QCOMPARE(refusalOf(editor), QString());
    typeText(editor, QStringLiteral("5"));
    QVERIFY(refusalOf(editor).startsWith(QStringLiteral("Только целые значения")));
    QVERIFY(shownNote(entry.view));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!editing(entry.view));

    editor = entry.type(0, kDuration, QStringLiteral("0"));
    QVERIFY(editor);
    QCoreApplication::processEvents();
    QVERIFY(!shownNote(entry.view));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(openEditor(entry.view), editor);
    QCOMPARE(refusalOf(editor), QStringLiteral("Вне пределов: от 0.1 до 100 с, точность 0.001 с"));
    QVERIFY(shownNote(entry.view));
    QCOMPARE(entry.step.timeout, 1.0f);
}

// A smooth change lasts at most 5 s: a longer duration typed for a smooth step is refused, not
// shortened to 5 s behind the user's back.
void TestStepEntry::smoothStepDurationIsRefusedAboveFiveSeconds()
{
    Entry entry;
    entry.step.isInterpolated = true;
    QAbstractSpinBox* editor = entry.type(0, kDuration, QStringLiteral("50"));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(openEditor(entry.view), editor);
    QCOMPARE(refusalOf(editor), QStringLiteral("Вне пределов: от 0.1 до 5 с, точность 0.001 с"));
    QCOMPARE(entry.step.timeout, 1.0f);
    editor->selectAll();
    typeText(editor, QStringLiteral("4,5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editing(entry.view));
    QCOMPARE(entry.step.timeout, 4.5f);
}

// A value from a file that the editor cannot hold (a smooth step of 5.5 s, a duration finer
// than a millisecond) opens as it is stored and refused, not as the nearest value the editor
// holds, which Enter would store in its place.
void TestStepEntry::storedValueTheEditorCannotHoldShowsAsItIs()
{
    Entry entry;
    entry.step.isInterpolated = true;
    entry.step.timeout = 5.5f;
    entry.view.setCurrentIndex(entry.cell(0, kDuration));
    QTest::keyClick(&entry.view, Qt::Key_F2);
    QAbstractSpinBox* editor = openEditor(entry.view);
    QVERIFY(editor);
    QCOMPARE(editorText(editor), QStringLiteral("5.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(openEditor(entry.view), editor);
    QCOMPARE(entry.step.timeout, 5.5f);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!editing(entry.view));

    entry.step.isInterpolated = false;
    entry.step.timeout = 0.1255f;
    QTest::keyClick(&entry.view, Qt::Key_F2);
    editor = openEditor(entry.view);
    QVERIFY(editor);
    QCOMPARE(editorText(editor), QStringLiteral("0.1255"));
    QVERIFY(refusalOf(editor).startsWith(QStringLiteral("Не больше 3 знаков")));

    // A value it holds opens as the editor shows values, and is not refused.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!editing(entry.view));
    entry.step.timeout = 0.1f;
    QTest::keyClick(&entry.view, Qt::Key_F2);
    editor = openEditor(entry.view);
    QVERIFY(editor);
    QCOMPARE(editorText(editor), QStringLiteral("0.100"));
    QCOMPARE(refusalOf(editor), QString());
}

QTEST_MAIN(TestStepEntry)
#include "tst_stepentry.moc"
