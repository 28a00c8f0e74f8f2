/*
 * Drives the fault dialog through its widgets: text is typed into the spin boxes, units and fault
 * types are switched, and fault(), the labels and the OK button are read back. Each case starts
 * from loopFault() wrapped by request(), whose preview refuses a current above 2000 A, so a case
 * changes one thing and knows the rest. Typing goes through the keyboard focus, which is why the
 * cases that show the dialog themselves wait until its window is active. The last case runs the
 * dialog modally through Dialogs instead.
 */
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/faultdialog.h"
#include "ui/entry/typedentry.h"

#include "../modalscript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <tuple>

namespace {

template <typename W>
W* child(const QWidget& parent, const char* name)
{
    // The search covers the whole tree below the parent and matches both class and object name, so
    // a widget of another class under that name counts as missing. qFatal ends the process, which
    // lets callers use the result unchecked.
    W* widget = parent.findChild<W*>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Amperes, volts and degrees. The rows of typedAsTyped_data() expect 1500, 4000 and 60 back for
// the fields they leave alone, so a number changed here has to be changed there too.
Fault loopFault()
{
    Fault fault;
    fault.type = FaultType::CA;
    fault.current = 1500.0;
    fault.angle = 60.0;
    fault.voltage = 4000.0;
    fault.nominalVoltage = 10000.0;
    fault.loadCurrent = 50.0;
    fault.loadAngle = 20.0;
    fault.residualOnI0 = false;
    return fault;
}

// A request whose step refuses more than 2000 A, with the amperes of the nominal current (400 A)
// and a stage's pickup (1200 A) to type in.
FaultRequest request(const Fault& initial = loopFault())
{
    FaultRequest r;
    r.title = QStringLiteral("Задать КЗ: воздействие 3");
    r.initial = initial;
    // The order gives the indexes of comboBoxCurrentBase that the cases select. The number is the
    // amperes in one unit: 2.5 typed under the second entry is 2.5 × 400 = 1000 A.
    r.bases = {{QStringLiteral("А"), 1.0}, {QStringLiteral("× Iном"), 400.0}, {QStringLiteral("× Iср МТЗ-1"), 1200.0}};
    r.preview = [](const Fault& f) {
        FaultPreview p;
        p.lines << QStringLiteral("Ia: %1 А").arg(f.current);
        // The bound itself still plays: 2000 leaves the refusal empty, 2500 fills it.
        if (f.current > 2000.0)
            p.refusal = QStringLiteral("не больше 2000 А");
        return p;
    };
    return r;
}

// Replaces the field's text key by key, so the dialog passes through the empty field and each
// beginning of the number: 2500 comes as 2, 25, 250, 2500. No Enter follows; callers see the
// dialog with the entry still in progress.
void type(QDoubleSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Finds the button by its standard role, so its caption may change freely.
QPushButton* okOf(const QDialog& dialog)
{
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

} // namespace

class TestFaultDialog : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, so the dialogs are built
    // under a locale with a decimal comma.
    void init() { QLocale::setDefault(QLocale(QLocale::Russian)); }
    // Runs after a failed case as well, so the Russian locale does not outlast it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void showsTheFaultItOpensWith();
    void typedAsTyped_data();
    void typedAsTyped();
    void voltageFollowsTheType();
    void stepThatCannotPlayItKeepsItOpen();
    void otherUnitKeepsTheAmperes();
    void throughTheSeam();
};

void TestFaultDialog::showsTheFaultItOpensWith()
{
    FaultDialog dialog(request());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Задать КЗ: воздействие 3"));
    QCOMPARE(child<QComboBox>(dialog, "comboBoxFaultType")->currentText(), QStringLiteral("C-A"));
    QCOMPARE(child<QComboBox>(dialog, "comboBoxFaultType")->count(), 10);
    QCOMPARE(child<QComboBox>(dialog, "comboBoxCurrentBase")->count(), 3);
    QVERIFY(!child<QCheckBox>(dialog, "checkBoxResidual")->isChecked());
    // Opening must lose nothing: the fault read back equals the one given, although 4000 V went
    // through a field that shows kilovolts.
    QCOMPARE(dialog.fault(), std::optional<Fault>(loopFault()));
    QCOMPARE(child<QLabel>(dialog, "labelFaultPreview")->text(), QStringLiteral("Ia: 1500 А"));
    QVERIFY(okOf(dialog)->isEnabled());

    // A description from a file with a finer angle than the field takes shows it as it is,
    // refused, not as the nearest whole degree.
    Fault finer = loopFault();
    finer.angle = 72.5;
    FaultDialog fromFile(request(finer));
    fromFile.show();
    QVERIFY(QTest::qWaitForWindowActive(&fromFile));
    // Read from the inner line edit, because value() would give a number and not the text on show.
    // The dot is expected even under the Russian locale.
    QCOMPARE(child<QDoubleSpinBox>(fromFile, "spinBoxFaultAngle")->findChild<QLineEdit*>()->text(), QStringLiteral("72.5"));
    QVERIFY(!fromFile.fault());
    QVERIFY(!okOf(fromFile)->isEnabled());
}

void TestFaultDialog::typedAsTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("current");   // the fault's current; -1: refused
    // In volts, though the field is typed in kilovolts. In refused rows this and the angle are
    // mere fillers: the test returns before comparing them.
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("amperes") << "spinBoxFaultCurrent" << 0 << "1250" << 1250.0 << 4000.0 << 60.0 << "";
    QTest::newRow("a fraction of an ampere") << "spinBoxFaultCurrent" << 0 << "1250,5" << -1.0 << 0.0 << 0.0 << "точность 1 А";
    QTest::newRow("times the nominal") << "spinBoxFaultCurrent" << 1 << "2,5" << 1000.0 << 4000.0 << 60.0 << "";
    // 1.15 × 1200 A = 1380 A; a multiple that is no whole ampere plays as the nearest one.
    QTest::newRow("times the pickup") << "spinBoxFaultCurrent" << 2 << "1.15" << 1380.0 << 4000.0 << 60.0 << "";
    // The digits decide, not the product: 2.555 × 400 is a whole 1022 A, yet three decimals are
    // one too many.
    QTest::newRow("a multiple too fine") << "spinBoxFaultCurrent" << 1 << "2,555" << -1.0 << 0.0 << 0.0 << "точность 0.01";
    QTest::newRow("kilovolts") << "spinBoxFaultVoltage" << 0 << "3,25" << 1500.0 << 3250.0 << 60.0 << "";
    QTest::newRow("kilovolts too fine") << "spinBoxFaultVoltage" << 0 << "3,255" << -1.0 << 0.0 << 0.0 << "точность 0.01 кВ";
    QTest::newRow("an angle") << "spinBoxFaultAngle" << 0 << "-85" << 1500.0 << 4000.0 << -85.0 << "";
    QTest::newRow("an angle beyond a half turn") << "spinBoxFaultAngle" << 0 << "181" << -1.0 << 0.0 << 0.0 << "от -180° до 180°";
}

// Each number is the text typed, or refused whole with its reason beside the field; a refused
// field keeps the dialog from being confirmed.
void TestFaultDialog::typedAsTyped()
{
    QFETCH(QString, field);
    QFETCH(int, base);
    QFETCH(QString, typed);
    QFETCH(double, current);
    QFETCH(double, voltage);
    QFETCH(double, angle);
    QFETCH(QString, reason);
    FaultDialog dialog(request());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Set before typing, since a change of unit rewrites the field from the amperes held: 1500 A
    // turns into 3.75 under × 400, and the typed text then replaces that.
    child<QComboBox>(dialog, "comboBoxCurrentBase")->setCurrentIndex(base);
    auto* box = child<QDoubleSpinBox>(dialog, qPrintable(field));
    type(box, typed);
    const std::optional<Fault> fault = dialog.fault();
    if (current < 0) {
        QVERIFY(!fault);
        QVERIFY(!okOf(dialog)->isEnabled());
        QCOMPARE(box->findChild<QLineEdit*>()->text(), typed);
        QVERIFY(TypedEntry::of(box)->holdsRefused());
        const QString refusal = box->property(TypedEntry::kRefusalProperty).toString();
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
        // Called directly, past the disabled button, because accept() itself has to turn a refused
        // entry down.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        return;
    }
    QVERIFY(fault);
    QCOMPARE(fault->current, current);
    QCOMPARE(fault->voltage, voltage);
    QCOMPARE(fault->angle, angle);
    // The amperes appear only beside a multiple; with amperes as the unit the label stays empty.
    QCOMPARE(child<QLabel>(dialog, "labelFaultAmperes")->text(),
             base == 0 ? QString() : QStringLiteral("= %1 А").arg(current));
    QVERIFY(okOf(dialog)->isEnabled());
    okOf(dialog)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// A fault between two phases is stated by its loop's voltage (up to √3 × 45 kV), the others by
// the faulted phases' (up to 45 kV).
void TestFaultDialog::voltageFollowsTheType()
{
    FaultDialog dialog(request());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* types = child<QComboBox>(dialog, "comboBoxFaultType");
    auto* voltage = child<QDoubleSpinBox>(dialog, "spinBoxFaultVoltage");
    // Reaches the label through the layouts: the dialog's first layout item has to be the form
    // layout that holds the voltage field, as the cast is unchecked. Read afresh on each call,
    // since the text changes with the type.
    const auto labelOf = [&dialog, voltage] {
        return qobject_cast<QLabel*>(static_cast<QFormLayout*>(dialog.layout()->itemAt(0)->layout())->labelForField(voltage))->text();
    };
    QCOMPARE(labelOf(), QStringLiteral("Напряжение петли КЗ (междуфазное), кВ"));
    // Within the limit for a loop, √3 × 45 ≈ 77.9 kV.
    type(voltage, QStringLiteral("60"));
    QCOMPARE(dialog.fault()->voltage, 60000.0);
    types->setCurrentText(QStringLiteral("B-C-0"));
    QCOMPARE(labelOf(), QStringLiteral("Напряжение повреждённых фаз (фазное), кВ"));
    // The 60 kV were not touched, but the new type allows only 45, so the entry that was good a
    // moment ago is now refused.
    QVERIFY(!dialog.fault());
    type(voltage, QStringLiteral("45"));
    QCOMPARE(dialog.fault()->type, FaultType::BC0);
    QCOMPARE(dialog.fault()->voltage, 45000.0);
    child<QCheckBox>(dialog, "checkBoxResidual")->setChecked(true);
    QVERIFY(dialog.fault()->residualOnI0);
}

void TestFaultDialog::stepThatCannotPlayItKeepsItOpen()
{
    FaultDialog dialog(request());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    type(child<QDoubleSpinBox>(dialog, "spinBoxFaultCurrent"), QStringLiteral("2500"));
    // The field itself takes 2500; the refusal comes from the request's preview and so appears in
    // the dialog's own label.
    QCOMPARE(child<QLabel>(dialog, "labelFaultRefusal")->text(), QStringLiteral("не больше 2000 А"));
    QVERIFY(!okOf(dialog)->isEnabled());
    dialog.accept();
    QVERIFY(dialog.isVisible());
    type(child<QDoubleSpinBox>(dialog, "spinBoxFaultCurrent"), QStringLiteral("2000"));
    QVERIFY(child<QLabel>(dialog, "labelFaultRefusal")->text().isEmpty());
    QVERIFY(okOf(dialog)->isEnabled());
}

// Another unit shows the same amperes as far as its two decimals hold them, the amperes beside.
void TestFaultDialog::otherUnitKeepsTheAmperes()
{
    Fault fault = loopFault();
    fault.current = 800.0;
    FaultDialog dialog(request(fault));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* base = child<QComboBox>(dialog, "comboBoxCurrentBase");
    auto* current = child<QDoubleSpinBox>(dialog, "spinBoxFaultCurrent");
    base->setCurrentIndex(1);
    QCOMPARE(current->value(), 2.0);
    QCOMPARE(child<QLabel>(dialog, "labelFaultAmperes")->text(), QStringLiteral("= 800 А"));
    // 800 / 1200 = 0.666…, shown as 0.67 × 1200 A = 804 A: the amperes beside say so.
    base->setCurrentIndex(2);
    QCOMPARE(current->value(), 0.67);
    QCOMPARE(child<QLabel>(dialog, "labelFaultAmperes")->text(), QStringLiteral("= 804 А"));
    QCOMPARE(dialog.fault()->current, 804.0);
    base->setCurrentIndex(0);
    // The 800 A do not come back: each unit starts from what the previous one showed, so the
    // rounding to 0.67 stays.
    QCOMPARE(dialog.fault()->current, 804.0);
    QVERIFY(child<QLabel>(dialog, "labelFaultAmperes")->text().isEmpty());
}

// Run modally as the program runs it: Enter in a field confirms the fault typed; «Отмена»
// leaves the dialog rejected.
void TestFaultDialog::throughTheSeam()
{
    QWidget window;
    window.show();
    const auto runWith = [&window](const std::function<void(FaultDialog&)>& script) {
        FaultDialog dialog(request(), &window);
        // Neither Accepted (1) nor Rejected (0), so a run that never returned a result cannot pass
        // for either.
        int result = -1;
        const bool shown = runModal<FaultDialog>(&window, [&] { result = Dialogs::instance().run(dialog); }, script);
        // The dialog is still alive here, closed but not destroyed, so its fault can be read after
        // the run.
        return std::make_tuple(shown, result, dialog.fault());
    };
    const auto [shown, result, fault] = runWith([](FaultDialog& dialog) {
        auto* current = child<QDoubleSpinBox>(dialog, "spinBoxFaultCurrent");
        type(current, QStringLiteral("1750"));
        // The key goes to the spin box, not to the OK button: confirming from inside the field is
        // what is tested.
        QTest::keyClick(current, Qt::Key_Return);
    });
    QVERIFY(shown);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(fault->current, 1750.0);
    QCOMPARE(fault->type, FaultType::CA);
    const auto [again, cancelled, kept] = runWith([](FaultDialog& dialog) {
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    QVERIFY(again);
    QCOMPARE(cancelled, int(QDialog::Rejected));
}

QTEST_MAIN(TestFaultDialog)
#include "tst_faultdialog.moc"
