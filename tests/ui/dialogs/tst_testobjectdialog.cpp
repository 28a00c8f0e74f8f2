/*
 * Drives the dialog that edits a test object through its named child widgets, as a user would. An
 * object goes in through the constructor, fields are typed or clicked, and the outcome is read
 * from testObject(), changed(), problemsText() and the dialog result. The stage fields are one set
 * shared by all stages, so what is typed goes to the stage last added or selected, and the order
 * of clicks and typing matters.
 */
#include "ui/dialogs/testobjectdialog.h"
#include "ui/entry/customdoublespinbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Returns null when no child has both this name and this type. Most callers use the pointer
// unchecked, so renaming a widget in the dialog's form makes the tests crash rather than fail.
template <typename T>
T* child(QWidget& dialog, const QString& name)
{
    return dialog.findChild<T*>(name);
}

// Types into a number's field as a user does: the field's whole text replaced.
void type(QWidget& dialog, const QString& field, const QString& text)
{
    // The check only leaves this helper: the calling test is marked as failed but runs on to its
    // next line.
    auto* box = child<CustomDoubleSpinBox>(dialog, field);
    QVERIFY2(box, qPrintable(field));
    QLineEdit* line = box->findChild<QLineEdit*>();
    // With everything selected, the first key replaces the old text instead of being inserted into
    // it.
    line->selectAll();
    QTest::keyClicks(line, text);
    // The field must take every key as typed, even in texts such as "4kV" that are refused later;
    // a key filtered out here would leave accept() with another input than the row states.
    QCOMPARE(line->text(), text);
}

// The stage holds nothing but the defaults of its kind, so a test that changes one field knows
// that any refusal comes from that field.
TestObject oneStageObject(StageKind kind)
{
    TestObject object;
    object.stages.push_back(ProtectionStage::defaults(kind));
    return object;
}

} // namespace

class TestTestObjectDialog : public QObject {
    Q_OBJECT

private slots:
    void showsTheObject();
    void impossibleSettingsAreRefusedWithTheirReason_data();
    void impossibleSettingsAreRefusedWithTheirReason();
    void everyFieldReachesTheObject();
    void scopeAndCurveChooseWhatTheStageUses();
};

void TestTestObjectDialog::showsTheObject()
{
    TestObject object = oneStageObject(StageKind::Undervoltage);
    object.device.name = QStringLiteral("Сириус");
    object.nominalVoltage = 6.3;
    object.stages[0].pickup = 3.85;
    TestObjectDialog dialog(object);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Объект испытаний"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEditDeviceName")->text(), QStringLiteral("Сириус"));
    QCOMPARE(child<CustomDoubleSpinBox>(dialog, "doubleSpinBoxNominalVoltage")->value(), 6.3);
    QCOMPARE(child<CustomDoubleSpinBox>(dialog, "doubleSpinBoxPickup")->value(), 3.85);
    QCOMPARE(child<QListWidget>(dialog, "listWidgetStages")->count(), 1);
    // A voltage stage measures voltages only, and has no curve.
    QVERIFY(!child<QCheckBox>(dialog, "checkBoxSignalIA")->isEnabled());
    QVERIFY(child<QCheckBox>(dialog, "checkBoxSignalUA")->isChecked());
    QVERIFY(!child<QComboBox>(dialog, "comboBoxCurve")->isEnabled());
    QVERIFY(!child<QCheckBox>(dialog, "checkBoxTestDate")->isChecked());
    // Filling the widgets from the object must not count as an edit, although it changes their
    // values.
    QVERIFY(!dialog.changed());
    // It fits a 1366 × 768 screen less its task bar and the dialog's title bar.
    dialog.show();
    // 688 is 768 less 80 pixels for the two bars. The frame is measured after show(), and the
    // actual size is printed on failure.
    QVERIFY2(dialog.frameGeometry().height() <= 688, qPrintable(QString::number(dialog.frameGeometry().height())));
    QVERIFY2(dialog.frameGeometry().width() <= 1366, qPrintable(QString::number(dialog.frameGeometry().width())));
}

void TestTestObjectDialog::impossibleSettingsAreRefusedWithTheirReason_data()
{
    // The kind travels as an int, which QTest can store without a metatype declaration, and is
    // cast back when fetched.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    const int oc = int(StageKind::Overcurrent);
    const int uv = int(StageKind::Undervoltage);
    const int ov = int(StageKind::Overvoltage);
    QTest::newRow("pickup 0") << oc << "doubleSpinBoxPickup" << "0"
                              << "Ступень 1 «МТЗ»: уставка срабатывания должна быть больше 0";
    // The allowed ratio depends on the kind: an overvoltage stage resets below its pickup, so 1.02
    // is too high, while an undervoltage stage resets above it, so 0.95 in the next row is too
    // low. Exactly 1 lies in both ranges.
    QTest::newRow("over reset ratio above 1") << ov << "doubleSpinBoxResetRatio" << "1,02"
                                              << "Ступень 1 «ЗПН»: коэффициент возврата должен быть от 0,5 до 1";
    QTest::newRow("under reset ratio below 1") << uv << "doubleSpinBoxResetRatio" << "0.95"
                                               << "Ступень 1 «ЗМН»: коэффициент возврата должен быть от 1 до 1,5";
    QTest::newRow("nominal current 0") << oc << "doubleSpinBoxNominalCurrent" << "0"
                                       << "Объект: номинальный ток должен быть больше 0";
    // What the field itself refuses keeps the dialog open with the field's reason.
    QTest::newRow("negative time") << oc << "doubleSpinBoxTime" << "-0,1"
                                   << "Значение не принято: Вне пределов: от 0 до 100000 с, точность 0.001 с";
    // An expected text that ends in ": " is only a beginning; the test then demands that some
    // reason follows it.
    QTest::newRow("letters for a pickup") << uv << "doubleSpinBoxPickup" << "4kV"
                                          << "Значение не принято: ";
    // One decimal more than the 0.001 s accuracy named in the reason for the negative time.
    QTest::newRow("too fine a time") << oc << "doubleSpinBoxTime" << "0,0001" << "Значение не принято: ";
    // Zero is stopped by the field itself here, unlike the nominal current above, where the field
    // takes 0 and the check of the whole object refuses it.
    QTest::newRow("frequency 0") << oc << "doubleSpinBoxNominalFrequency" << "0" << "Значение не принято: ";
}

void TestTestObjectDialog::impossibleSettingsAreRefusedWithTheirReason()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    const TestObject object = oneStageObject(StageKind(kind));
    TestObjectDialog dialog(object);
    dialog.show();
    type(dialog, field, text);
    dialog.accept();
    // Visibility is what proves the refusal: Rejected is also the result of a dialog that has not
    // been closed yet, so the next line alone could not tell the two apart.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Only the beginning is compared, which lets the rows leave out the wording of the field's own
    // reason.
    QVERIFY2(dialog.problemsText().startsWith(problem), qPrintable(dialog.problemsText()));
    if (problem.endsWith(QLatin1String(": ")))
        QVERIFY(dialog.problemsText().size() > problem.size());
}

void TestTestObjectDialog::everyFieldReachesTheObject()
{
    // The braces matter: with round brackets this line would declare a function instead of
    // creating a dialog.
    TestObjectDialog dialog{TestObject()};
    dialog.show();
    child<QLineEdit>(dialog, "lineEditDeviceName")->setText(QStringLiteral("РЗА-7"));
    child<QLineEdit>(dialog, "lineEditDeviceType")->setText(QStringLiteral("терминал"));
    child<QLineEdit>(dialog, "lineEditSerialNumber")->setText(QStringLiteral("0042"));
    child<QLineEdit>(dialog, "lineEditSubstation")->setText(QStringLiteral("ПС Южная"));
    child<QLineEdit>(dialog, "lineEditFeeder")->setText(QStringLiteral("Ф-3"));
    child<QPlainTextEdit>(dialog, "plainTextEditNotes")->setPlainText(QStringLiteral("две\nстроки"));
    child<QLineEdit>(dialog, "lineEditOperator")->setText(QStringLiteral("Иванов"));
    child<QCheckBox>(dialog, "checkBoxTestDate")->setChecked(true);
    child<QDateEdit>(dialog, "dateEditTest")->setDate(QDate(2027, 1, 4));
    type(dialog, "doubleSpinBoxNominalFrequency", "60");
    type(dialog, "doubleSpinBoxNominalCurrent", "630,5");
    type(dialog, "doubleSpinBoxNominalVoltage", "6.3");
    // Adding a stage must also select it, since the lines up to the next added stage type into the
    // shared fields and expect their values in this one.
    child<QPushButton>(dialog, "pushButtonAddOvercurrent")->click();
    child<QLineEdit>(dialog, "lineEditStageName")->setText(QStringLiteral("МТЗ-2"));
    type(dialog, "doubleSpinBoxPickup", "1250,75");
    // The enumerator is used as the list index, so the items of the combo box must keep the order
    // of TimeCurve.
    child<QComboBox>(dialog, "comboBoxCurve")->setCurrentIndex(int(TimeCurve::IeeeVeryInverse));
    // Typed after the curve is chosen, because this field is disabled while the stage has no
    // curve.
    type(dialog, "doubleSpinBoxTms", "0,35");
    type(dialog, "doubleSpinBoxResetRatio", "0,9");
    type(dialog, "doubleSpinBoxResetTime", "0,05");
    type(dialog, "doubleSpinBoxPickupTolerance", "2,5");
    type(dialog, "doubleSpinBoxTimeTolerance", "7,5");
    type(dialog, "doubleSpinBoxTimeMinimum", "25");
    child<QCheckBox>(dialog, "checkBoxSignalIB")->setChecked(false);
    // The shared fields now switch to a second stage. The first one must keep all that was typed
    // for it, which the comparison of stages[0] below proves.
    child<QPushButton>(dialog, "pushButtonAddOvervoltage")->click();
    type(dialog, "doubleSpinBoxPickup", "7,2");
    type(dialog, "doubleSpinBoxTime", "1,5");
    child<QCheckBox>(dialog, "checkBoxSignalUR")->setChecked(true);
    dialog.accept();
    QVERIFY2(!dialog.isVisible(), qPrintable(dialog.problemsText()));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    TestObject expected;
    expected.device = {QStringLiteral("РЗА-7"), QStringLiteral("терминал"), QStringLiteral("0042"),
                       QStringLiteral("ПС Южная"), QStringLiteral("Ф-3"), QStringLiteral("две\nстроки")};
    expected.operatorName = QStringLiteral("Иванов");
    expected.testDate = QDate(2027, 1, 4);
    expected.nominalFrequency = 60.0;
    expected.nominalCurrent = 630.5;
    expected.nominalVoltage = 6.3;
    // Starting from the defaults also checks what was not typed: the stage made by the button must
    // equal defaults() in each remaining value.
    ProtectionStage inverse = ProtectionStage::defaults(StageKind::Overcurrent);
    inverse.name = QStringLiteral("МТЗ-2");
    // The defaults less phase B, whose box was cleared.
    inverse.inputs = {OutputSignal::CurrentA, OutputSignal::CurrentC};
    inverse.pickup = 1250.75;
    inverse.curve = TimeCurve::IeeeVeryInverse;
    inverse.tms = 0.35;
    inverse.resetRatio = 0.9;
    inverse.resetTimeSeconds = 0.05;
    // In the order of the fields typed above: pickup, time, time minimum.
    inverse.tolerance = {2.5, 7.5, 25.0};
    ProtectionStage over = ProtectionStage::defaults(StageKind::Overvoltage);
    over.inputs = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC, OutputSignal::VoltageR};
    over.pickup = 7.2;
    over.timeSeconds = 1.5;
    expected.stages = {inverse, over};
    const TestObject& got = dialog.testObject();
    QCOMPARE(got.device, expected.device);
    // Must come before the indexing below, which would read past the end if a stage were missing.
    QCOMPARE(got.stages.size(), size_t(2));
    QVERIFY(got.stages[0] == expected.stages[0]);
    QVERIFY(got.stages[1] == expected.stages[1]);
    // The separate comparisons above show which part differs; this one adds the operator, the date
    // and the nominal values.
    QVERIFY(got == expected);
    QVERIFY(dialog.changed());
}

void TestTestObjectDialog::scopeAndCurveChooseWhatTheStageUses()
{
    TestObjectDialog dialog(oneStageObject(StageKind::Overcurrent));
    dialog.show();
    // Exactly one of the two fields is enabled at a time: the fixed time without a curve, the
    // multiplier with one.
    auto* time = child<CustomDoubleSpinBox>(dialog, "doubleSpinBoxTime");
    auto* tms = child<CustomDoubleSpinBox>(dialog, "doubleSpinBoxTms");
    QVERIFY(time->isEnabled());
    QVERIFY(!tms->isEnabled());
    child<QComboBox>(dialog, "comboBoxCurve")->setCurrentIndex(int(TimeCurve::IecExtremelyInverse));
    QVERIFY(!time->isEnabled());
    QVERIFY(tms->isEnabled());
    // An earth-fault stage measures I0.
    child<QComboBox>(dialog, "comboBoxScope")->setCurrentIndex(1);
    QVERIFY(child<QCheckBox>(dialog, "checkBoxSignalI0")->isChecked());
    QVERIFY(!child<QCheckBox>(dialog, "checkBoxSignalIA")->isEnabled());
    // The phase currents are replaced, not joined by I0. The object is read while the dialog is
    // still open, so a choice reaches it without accept().
    QCOMPARE(dialog.testObject().stages[0].inputs, std::vector<OutputSignal>{OutputSignal::CurrentNull});
    QCOMPARE(dialog.testObject().stages[0].scope, CurrentScope::Earth);
    // Removing the only stage leaves nothing to edit.
    child<QPushButton>(dialog, "pushButtonRemoveStage")->click();
    QVERIFY(dialog.testObject().stages.empty());
    QVERIFY(!child<QLineEdit>(dialog, "lineEditStageName")->isEnabled());
}

// The dialogs are widgets and need the QApplication this macro creates.
QTEST_MAIN(TestTestObjectDialog)
#include "tst_testobjectdialog.moc"
