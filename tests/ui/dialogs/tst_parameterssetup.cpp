/*
 * Checks the settings dialog against the Project it is given by pointer. Showing the dialog loads
 * the widgets from the project and lifts coefficients below a field's minimum to that minimum;
 * after that edits go straight into the project, and Cancel, Esc or closing restores what was
 * there before the showing. The cases therefore change the project directly only while the dialog
 * is hidden, then act on widgets found by object name and read the project back. Voltage
 * coefficients are shown in mV/kV and kept in V/kV, a factor of 1000 that runs through the
 * expected numbers.
 */
#include "ui/dialogs/parameterssetup.h"
#include "ui/entry/typedentry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>

class TestParametersSetup : public QObject {
    Q_OBJECT

private slots:
    void formHasItsWidgets();
    void showsTheProjectThroughTheWidgets();
    void projectWithoutSettingsGetsTheMinima();
    void editsReachTheProjectAtOnce();
    void groupBoxesKeepCoefficientsEqual_data();
    void groupBoxesKeepCoefficientsEqual();
    void aStaleGroupBoxDoesNotOverwriteAnotherProject();
    void outputBoxesOfferTheirOutputs_data();
    void outputBoxesOfferTheirOutputs();
    void cancelPutsBackWhatTheDialogOpenedWith_data();
    void cancelPutsBackWhatTheDialogOpenedWith();
    void runRecordSetting();
    void typedCoefficientIsTakenWholeOrRefused_data();
    void typedCoefficientIsTakenWholeOrRefused();

private:
    template <typename T>
    static T* child(QWidget& dialog, const char* name)
    {
        // Null when no widget has both this class and this name. Callers mostly use the result at
        // once, so an object name changed in the form has to be changed in these cases too.
        return dialog.findChild<T*>(QLatin1String(name));
    }
};

// The dialog is never shown here, so titles, lists and ranges have to be in place once it is
// constructed.
void TestParametersSetup::formHasItsWidgets()
{
    Project project;
    ParametersSetup dialog(&project);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Общие настройки"));
    QStringList groups;
    for (const QGroupBox* box : dialog.findChildren<QGroupBox*>())
        groups.append(box->title());
    QVERIFY(groups.contains(QStringLiteral("Коэффициенты преобразования")));
    QVERIFY(groups.contains(QStringLiteral("Модуль 1")));
    QVERIFY(groups.contains(QStringLiteral("Модуль 2")));
    auto* buttons = child<QDialogButtonBox>(dialog, "buttonBox");
    QCOMPARE(buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("Сохранить"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    // Equal limits mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

    auto* nullSensor = child<QComboBox>(dialog, "comboBoxSensorNullCur");
    QCOMPARE(nullSensor->count(), 3);
    QCOMPARE(nullSensor->itemText(2), QStringLiteral("ТТ с инверсией фазы"));
    QCOMPARE(child<QComboBox>(dialog, "comboBoxSensorVolt")->itemText(0), QStringLiteral("C-C; R-R - без обработки"));
    QCOMPARE(child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseCurA")->minimum(), 0.10);
    QCOMPARE(child<QDoubleSpinBox>(dialog, "doubleSpinBoxNullCur")->maximum(), 20.0);
    // In the unit shown: 1000 mV/kV is 1 V/kV in the project.
    QCOMPARE(child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseVoltT")->maximum(), 1000.0);
    QCOMPARE(child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseVoltT")->decimals(), 2);
}

void TestParametersSetup::showsTheProjectThroughTheWidgets()
{
    Project project(QByteArray("Подстанция"));
    project.settings.sensorTypeNullCurrent = CtPhaseInverted;
    ParametersSetup dialog(&project);
    dialog.show();
    // Kept as 0.0226 V/kV; × 1000 and with two decimals this reads 22.60.
    QCOMPARE(child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseVoltA")->text(), QStringLiteral("22.60"));
    QCOMPARE(child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseCurB")->value(), 0.45);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditProjectName")->text(), QStringLiteral("Подстанция"));
    QCOMPARE(child<QComboBox>(dialog, "comboBoxSensorNullCur")->currentIndex(), 2);
    // Index 1 is the 1:10 output and index 0 the 1:1 one, matching the boolean divider flag in the
    // settings.
    QCOMPARE(child<QComboBox>(dialog, "comboBoxOutVoltR")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>(dialog, "comboBoxOutCurA")->currentIndex(), 0);
    // Loading is no change: "Сохранить" right away leaves the project as it was.
    const Project before = project;
    QVERIFY(!dialog.changed());
    QCOMPARE(project, before);
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.changed());
}

// Zero coefficients stand for a project that carries no settings. Zero lies below what the fields
// allow, so showing the dialog has to put the minima into the project itself, or the widgets and
// the project would disagree.
void TestParametersSetup::projectWithoutSettingsGetsTheMinima()
{
    Project project;
    ProjectSettings zero;
    for (OutputSignal s : kAllOutputSignals) {
        zero.setCoefficient(s, 0.0f);
        zero.setOutDiv(s, false);
    }
    zero.sensorTypePhaseCurrent = 0;
    zero.sensorTypeNullCurrent = 0;
    project.settings = zero;
    ParametersSetup dialog(&project);
    // A first showing, then again with the widgets already at their minima: both write them.
    for (int showing = 0; showing < 2; ++showing) {
        // Zeroed again for the second showing. The spin boxes then already stand at their minima,
        // and QDoubleSpinBox emits no valueChanged when the value stays the same, so a load
        // relying on that signal alone would leave the zeros in the project.
        project.settings = zero;
        dialog.show();
        QCOMPARE(project.settings.multPhaseCurrentA, 0.10f);
        QCOMPARE(project.settings.multPhaseCurrentC, 0.10f);
        QCOMPARE(project.settings.multNullCurrent, 1.0f);
        // The field's minimum of 1 mV/kV, divided by 1000.
        QCOMPARE(project.settings.multPhaseVoltageA, 0.001f);
        QCOMPARE(project.settings.multPhaseVoltageT, 0.001f);
        // The minima written by loading are no edit of the user's.
        QVERIFY(!dialog.changed());
        dialog.hide();
    }
}

// The project is read after each edit while the dialog is still open; Save comes last and only has
// to keep what is already there.
void TestParametersSetup::editsReachTheProjectAtOnce()
{
    Project project;
    ParametersSetup dialog(&project);
    dialog.show();
    child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseVoltB")->setValue(30.0);
    // 30 mV/kV / 1000 = 0.03 V/kV.
    QCOMPARE(project.settings.multPhaseVoltageB, 0.03f);
    QVERIFY(dialog.changed());
    child<QComboBox>(dialog, "comboBoxOutCurC")->setCurrentIndex(1);
    QVERIFY(project.settings.currentCOutDiv);
    child<QComboBox>(dialog, "comboBoxSensorVolt")->setCurrentIndex(1);
    QCOMPARE(project.settings.sensorTypePhaseVoltage, 1);
    auto* name = child<QLineEdit>(dialog, "lineEditProjectName");
    name->setText(QStringLiteral("Новое имя"));
    // setText() does not emit editingFinished, so the case emits it in place of a user leaving the
    // field.
    emit name->editingFinished();
    QCOMPARE(project.name, QStringLiteral("Новое имя").toUtf8());
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Still true after Save, unlike after Cancel, so whoever ran the dialog can tell that the
    // project is different now.
    QVERIFY(dialog.changed());
    QCOMPARE(project.settings.multPhaseVoltageB, 0.03f);
    QCOMPARE(project.name, QStringLiteral("Новое имя").toUtf8());
}

void TestParametersSetup::groupBoxesKeepCoefficientsEqual_data()
{
    QTest::addColumn<QString>("checkBox");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("followers");
    // The case also steps to value + 1, so both numbers have to lie within the field's range: 0.50
    // and 1.50 fit the 3.5 V/kA limit of a phase current.
    QTest::addColumn<double>("value");
    QTest::newRow("currents") << "checkBoxCurrGroup" << "doubleSpinBoxPhaseCurA"
                              << QStringList{"doubleSpinBoxPhaseCurB", "doubleSpinBoxPhaseCurC"} << 0.50;
    QTest::newRow("voltages") << "checkBoxVoltGroup" << "doubleSpinBoxPhaseVoltA"
                              << QStringList{"doubleSpinBoxPhaseVoltB", "doubleSpinBoxPhaseVoltC",
                                             "doubleSpinBoxPhaseVoltR", "doubleSpinBoxPhaseVoltS",
                                             "doubleSpinBoxPhaseVoltT"}
                              << 40.0;
}

void TestParametersSetup::groupBoxesKeepCoefficientsEqual()
{
    QFETCH(QString, checkBox);
    QFETCH(QString, first);
    QFETCH(QStringList, followers);
    QFETCH(double, value);

    Project project;
    ParametersSetup dialog(&project);
    dialog.show();
    auto* group = child<QCheckBox>(dialog, qPrintable(checkBox));
    auto* lead = child<QDoubleSpinBox>(dialog, qPrintable(first));
    lead->setValue(value);
    // Ticking the box copies the leading value to the followers at once, without waiting for the
    // next edit, and locks them.
    group->setChecked(true);
    for (const QString& name : followers) {
        auto* spin = child<QDoubleSpinBox>(dialog, qPrintable(name));
        QCOMPARE(spin->value(), value);
        QVERIFY(!spin->isEnabled());
    }
    // A second value shows that the followers keep following while the box is ticked.
    lead->setValue(value + 1.0);
    for (const QString& name : followers)
        QCOMPARE(child<QDoubleSpinBox>(dialog, qPrintable(name))->value(), value + 1.0);
    const bool currents = checkBox == QLatin1String("checkBoxCurrGroup");
    // The settings keep the check state as a number: 2 is Qt::Checked, and 0 below is
    // Qt::Unchecked.
    QCOMPARE(currents ? project.settings.currGroupCheckIndex : project.settings.voltGroupCheckIndex, 2);
    // Looks at the last follower of the group. A voltage is brought back to mV/kV to compare with
    // the typed number, and the tolerance below absorbs the float rounding of the division and
    // multiplication by 1000.
    const float stored = currents ? project.settings.multPhaseCurrentC : project.settings.multPhaseVoltageT * 1000.0f;
    QVERIFY(qAbs(stored - float(value + 1.0)) < 1e-4f);

    // Unticking only unlocks the followers; they keep the common value and do not return to what
    // they held before.
    group->setChecked(false);
    for (const QString& name : followers) {
        auto* spin = child<QDoubleSpinBox>(dialog, qPrintable(name));
        QVERIFY(spin->isEnabled());
        QCOMPARE(spin->value(), value + 1.0);
    }
    QCOMPARE(currents ? project.settings.currGroupCheckIndex : project.settings.voltGroupCheckIndex, 0);
}

void TestParametersSetup::aStaleGroupBoxDoesNotOverwriteAnotherProject()
{
    Project first;
    // Leaves the group box ticked in the widgets once this project has been shown.
    first.settings.currGroupCheckIndex = Qt::Checked;
    Project second;
    second.settings.multPhaseCurrentA = 1.0f;
    second.settings.multPhaseCurrentB = 2.0f;
    second.settings.multPhaseCurrentC = 3.0f;

    // The window keeps one dialog; a project opened later is shown with the same widgets.
    ParametersSetup dialog(&first);
    dialog.show();
    dialog.hide();
    // Assigned in place, since the dialog keeps the pointer to this object; the content changes
    // while the dialog is hidden.
    first = second;
    dialog.show();
    // With the box still ticked from the previous project, loading 1.0 into the leading field
    // would spread it to B and C and overwrite their 2.0 and 3.0. Loading has to keep that from
    // happening.
    QCOMPARE(first.settings.multPhaseCurrentB, 2.0f);
    QCOMPARE(first.settings.multPhaseCurrentC, 3.0f);
    QVERIFY(child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseCurB")->isEnabled());
}

void TestParametersSetup::outputBoxesOfferTheirOutputs_data()
{
    QTest::addColumn<QString>("box");
    // The number in the entry's text: 3 stands for "OUT3 1:1" and "OUT3 1:10".
    QTest::addColumn<int>("output");
    QTest::newRow("current A") << "comboBoxOutCurA" << 3;
    QTest::newRow("current C") << "comboBoxOutCurC" << 1;
    QTest::newRow("zero sequence") << "comboBoxOutCurNull" << 7;
    QTest::newRow("voltage A") << "comboBoxOutVoltA" << 6;
    QTest::newRow("voltage R") << "comboBoxOutVoltR" << 6;
    QTest::newRow("voltage T") << "comboBoxOutVoltT" << 4;
}

void TestParametersSetup::outputBoxesOfferTheirOutputs()
{
    QFETCH(QString, box);
    QFETCH(int, output);
    Project project;
    ParametersSetup dialog(&project);
    auto* combo = child<QComboBox>(dialog, qPrintable(box));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("OUT%1 1:1").arg(output));
    QCOMPARE(combo->itemText(1), QStringLiteral("OUT%1 1:10").arg(output));
    // The last letter of the object name decides which module is expected: comboBoxOutVoltR gives
    // "Модуль 2", comboBoxOutCurNull gives "Модуль 1". A new row with any other ending is taken as
    // module 1.
    const bool slave = box.endsWith(QLatin1String("R")) || box.endsWith(QLatin1String("T"));
    // The direct parent, so the combo box has to sit in the group box itself and not in a widget
    // nested inside it.
    auto* group = qobject_cast<QGroupBox*>(combo->parentWidget());
    QCOMPARE(group->title(), slave ? QStringLiteral("Модуль 2") : QStringLiteral("Модуль 1"));
}

void TestParametersSetup::cancelPutsBackWhatTheDialogOpenedWith_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("withoutSettings");
    // Three ways out, each with an ordinary project and with one whose coefficients are zero: six
    // rows. The text is also what the test branches on.
    for (const char* ending : {"Отмена", "Esc", "closed"}) {
        QTest::addRow("%s", ending) << QString::fromUtf8(ending) << false;
        // Loading writes the widgets' minima into such a project; they go too.
        QTest::addRow("%s, project without settings", ending) << QString::fromUtf8(ending) << true;
    }
}

void TestParametersSetup::cancelPutsBackWhatTheDialogOpenedWith()
{
    QFETCH(QString, ending);
    QFETCH(bool, withoutSettings);
    Project project(QByteArray("Подстанция"));
    if (withoutSettings) {
        for (OutputSignal signal : kAllOutputSignals)
            project.settings.setCoefficient(signal, 0.0f);
    }
    // Copied before the dialog exists, so it still holds the zeros. A copy taken after show()
    // would already contain the minima, and the comparison at the end would miss them.
    const Project before = project;
    ParametersSetup dialog(&project);
    dialog.show();
    // Needed for setFocus() and for the name field to lose its focus later on.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    // Every kind of widget, the name last and still being typed.
    child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseCurA")->setValue(2.5);
    // With the box ticked, the 30.0 set next on phase A also reaches the five other voltages, so
    // cancelling has more to undo than the fields touched here.
    child<QCheckBox>(dialog, "checkBoxVoltGroup")->setChecked(true);
    child<QDoubleSpinBox>(dialog, "doubleSpinBoxPhaseVoltA")->setValue(30.0);
    child<QComboBox>(dialog, "comboBoxSensorNullCur")->setCurrentIndex(2);
    child<QComboBox>(dialog, "comboBoxOutVoltT")->setCurrentIndex(0);
    auto* name = child<QLineEdit>(dialog, "lineEditProjectName");
    name->setFocus();
    name->setText(QStringLiteral("Другое имя"));
    emit name->editingFinished();
    QVERIFY(project != before);
    QVERIFY(dialog.changed());

    // Sent to the name field, which has the focus, so the key has to pass from there up to the
    // dialog.
    if (ending == QLatin1String("Esc"))
        QTest::keyClick(name, Qt::Key_Escape);
    else if (ending == QLatin1String("closed"))
        dialog.close();
    else
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The name field reports the loss of its focus only once the dialog has gone.
    QCoreApplication::processEvents();
    // A late editingFinished from the name field must not write "Другое имя" into the project that
    // was just restored.
    QVERIFY(project == before);
    QVERIFY(!dialog.changed());

    // Shown again, the dialog starts from the project as it is.
    dialog.show();
    // The widgets still held the discarded edits when the dialog went away, so showing it has to
    // load them anew.
    QCOMPARE(name->text(), QStringLiteral("Подстанция"));
    QVERIFY(!child<QCheckBox>(dialog, "checkBoxVoltGroup")->isChecked());
}

void TestParametersSetup::runRecordSetting()
{
    Project project;
    ParametersSetup dialog(&project);
    dialog.show();
    auto* save = child<QCheckBox>(dialog, "checkBoxSaveRunRecord");
    auto* rate = child<QComboBox>(dialog, "comboBoxRunRecordRate");
    QVERIFY(save && rate);
    QCOMPARE(save->text(), QStringLiteral("Сохранять запись испытания"));
    // Off for a new project, at 4000 samples per second; the rate waits for the box.
    QVERIFY(!save->isChecked());
    QVERIFY(!rate->isEnabled());
    QCOMPARE(rate->currentText(), QStringLiteral("4000"));
    // Each rate offered has to be one the settings accept, so a rate added to the list also needs
    // isRunRecordRate() to admit it.
    for (int i = 0; i < rate->count(); ++i)
        QVERIFY2(ProjectSettings::isRunRecordRate(rate->itemData(i).toInt()), qPrintable(rate->itemText(i)));

    save->setChecked(true);
    QVERIFY(project.settings.saveRunRecord);
    QVERIFY(rate->isEnabled());
    // Found by its data and not by position. A missing rate gives -1, which deselects the box, and
    // the comparison below then fails.
    rate->setCurrentIndex(rate->findData(8000));
    QCOMPARE(project.settings.runRecordRate, 8000);
    QVERIFY(dialog.changed());
    dialog.hide();

    // A rate from a file that the list does not hold is offered all the same.
    project.settings.runRecordRate = 1600;
    dialog.show();
    QVERIFY(save->isChecked());
    QCOMPARE(rate->currentText(), QStringLiteral("1600"));
    // Loading must not move the project to the nearest rate in the list.
    QCOMPARE(project.settings.runRecordRate, 1600);
    // The edits of the first showing no longer count: changed() starts afresh each time the dialog
    // is shown.
    QVERIFY(!dialog.changed());
}

// (field, typed text, locale) -> the coefficient the project holds, or the refusal and its
// reason; typed as a user does and finished with Enter. A default project holds 0.45 V/kA for
// the phase currents, 22.6 mV/kV for the voltages and 1 V/kA for the zero-sequence current.
void TestParametersSetup::typedCoefficientIsTakenWholeOrRefused_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // In the unit the project keeps: V/kA, V/kV.
    QTest::addColumn<float>("stored");
    QTest::addColumn<QStringList>("reason");
    // Every row runs under both locales, because comma and dot are to be understood whichever of
    // them the locale uses.
    for (const char* locale : {"ru_RU", "C"}) {
        // The return type is spelled out because a lambda without it would return the row by
        // value, while the cells have to be streamed into the row QtTest keeps.
        const auto row = [locale](const char* name) -> QTestData& { return QTest::addRow("%s, %s", locale, name); };
        row("Ia 2,5") << locale << "doubleSpinBoxPhaseCurA" << "2,5" << true << 2.5f << QStringList();
        row("Ia 2.5") << locale << "doubleSpinBoxPhaseCurA" << "2.5" << true << 2.5f << QStringList();
        // Not 3 on the way to a refused 35, nor 3.5 cut from it.
        row("Ia 35") << locale << "doubleSpinBoxPhaseCurA" << "35" << false << 0.45f
                     << QStringList{"Вне пределов", "от 0.1 до 3.5 В/кА"};
        // Within the range but with three decimals, so the reason is about precision and not about
        // limits.
        row("Ia 0,455") << locale << "doubleSpinBoxPhaseCurA" << "0,455" << false << 0.45f
                        << QStringList{"Не больше 2 знаков", "точность 0.01 В/кА"};
        // Shown in mV/kV, kept in V/kV.
        row("Ua 30") << locale << "doubleSpinBoxPhaseVoltA" << "30" << true << 0.03f << QStringList();
        row("Ua 22,61") << locale << "doubleSpinBoxPhaseVoltA" << "22,61" << true << float(22.61 / 1000.0)
                        << QStringList();
        // 1, 15 and 150 are all allowed on the way to 1500. The old 0.0226 has to survive, so none
        // of them may be stored.
        row("Ua 1500") << locale << "doubleSpinBoxPhaseVoltA" << "1500" << false << 0.0226f
                       << QStringList{"Вне пределов", "до 1000 мВ/кВ"};
        row("I0 emptied") << locale << "doubleSpinBoxNullCur" << "" << false << 1.0f
                          << QStringList{"Введите число", "от 1 до 20 В/кА"};
    }
}

void TestParametersSetup::typedCoefficientIsTakenWholeOrRefused()
{
    QFETCH(QString, locale);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(float, stored);
    QFETCH(QStringList, reason);
    // Set before the dialog is built, so that its fields start out under this locale.
    QLocale::setDefault(QLocale(locale));
    Project project;
    project.settings.multNullCurrent = 1.0f;
    ParametersSetup dialog(&project);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* spin = child<QDoubleSpinBox>(dialog, qPrintable(field));
    // Finds the coefficient from the end of the field's name. Any name not ending in CurA or VoltA
    // counts as the zero-sequence current, so a row for another field needs its own branch.
    const OutputSignal signal = field.endsWith(QLatin1String("CurA"))   ? OutputSignal::CurrentA
                                : field.endsWith(QLatin1String("VoltA")) ? OutputSignal::VoltageA
                                                                         : OutputSignal::CurrentNull;
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, typed);
    // Enter finishes the entry and, if it is accepted, also triggers the dialog's Save; a refused
    // one has to stop there.
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(project.settings.coefficient(signal), stored);
    // Put back before the accepted rows return, so both paths leave the C locale behind.
    QLocale::setDefault(QLocale::c());
    if (accepted) {
        // Enter went on to "Сохранить".
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        return;
    }
    // The dialog stays, the text as typed, the reason beside the field; "Сохранить" does not
    // close it either.
    QVERIFY(dialog.isVisible());
    QCOMPARE(spin->findChild<QLineEdit*>()->text(), typed);
    const QString refusal = spin->property(TypedEntry::kRefusalProperty).toString();
    for (const QString& part : reason)
        QVERIFY2(refusal.contains(part), qPrintable(refusal));
    const auto* note = dialog.findChild<QLabel*>(QStringLiteral("typedEntryRefusal"));
    // The note has to be on show, not just present: the same label is expected hidden once the
    // entry is mended.
    QVERIFY(note && note->isVisible());
    QCOMPARE(note->text(), refusal);
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save)->click();
    QVERIFY(dialog.isVisible());
    // Pressing Save with a refused entry must not change the stored coefficient either.
    QCOMPARE(project.settings.coefficient(signal), stored);
    // Mended, the value is taken and "Сохранить" closes the dialog.
    spin->setFocus();
    // The first typed character replaces the selection, so no Backspace is needed. 2,5 fits every
    // field used in the rows, with a comma under either locale.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("2,5"));
    // The note goes as soon as the text is good again, before Enter or Save.
    QVERIFY(!note->isVisible());
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save)->click();
    QVERIFY(!dialog.isVisible());
    // The same 2,5 means 2.5 V/kA for a current and 2.5 mV/kV = 0.0025 V/kV for a voltage.
    QCOMPARE(project.settings.coefficient(signal), signal == OutputSignal::VoltageA ? 0.0025f : 2.5f);
}

QTEST_MAIN(TestParametersSetup)
#include "tst_parameterssetup.moc"
