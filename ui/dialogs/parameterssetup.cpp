/*
 * Builds the general settings dialog in code and edits the project in place: slots write finished
 * edits straight into project->settings and project->name, with no working copy in between.
 * Opening takes a snapshot of both and then loads the widgets; saving keeps what the slots wrote,
 * while cancelling or closing puts the snapshot back. Slots are bound by widget object name, so
 * the names given in the form and the on_..._... slot names must agree. The output signals share
 * one table that drives the form, and arrays of widgets indexed by signal number. The writing
 * handlers set mChanged, so it is cleared again after loading and after cancelling.
 */
#include "ui/dialogs/parameterssetup.h"

#include "ui/entry/customdoublespinbox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// One row per output signal: the object names and captions of its coefficient field and its output
// selector. The captions are passed through tr() where the labels are made.
struct SignalWidgets {
    OutputSignal signal;
    // Object name, which connectSlotsByName matches against on_<name>_valueChanged; renaming it
    // here alone leaves the slot unconnected.
    const char* spinBox;
    const char* coefficientLabel;
    // Object name, matched in the same way against on_<name>_currentIndexChanged.
    const char* outputBox;
    const char* outputLabel;
};

// The order matters twice. The position in the table is the grid row of the coefficient, and the
// "Применить ко всем" boxes are placed at row idx(CurrentA) and idx(VoltageA), so the rows must
// follow the numeric values of OutputSignal. It is also the order in which signals are listed
// inside each module's box.
const SignalWidgets kWidgets[kOutputSignalCount] = {
    {OutputSignal::CurrentA, "doubleSpinBoxPhaseCurA", "Фазного тока  Ia", "comboBoxOutCurA", "Ток фазы A"},
    {OutputSignal::CurrentB, "doubleSpinBoxPhaseCurB", "Фазного тока  Ib", "comboBoxOutCurB", "Ток фазы B"},
    {OutputSignal::CurrentC, "doubleSpinBoxPhaseCurC", "Фазного тока  Ic", "comboBoxOutCurC", "Ток фазы C"},
    {OutputSignal::CurrentNull, "doubleSpinBoxNullCur", "Тока нулевой\nпоследовательности", "comboBoxOutCurNull",
     "Ток нулевой\nпоследовательности"},
    {OutputSignal::VoltageA, "doubleSpinBoxPhaseVoltA", "Фазного напряжения Ua+", "comboBoxOutVoltA", "Напряжение A"},
    {OutputSignal::VoltageB, "doubleSpinBoxPhaseVoltB", "Фазного напряжения Ub+", "comboBoxOutVoltB", "Напряжение B"},
    {OutputSignal::VoltageC, "doubleSpinBoxPhaseVoltC", "Фазного напряжения Uc+", "comboBoxOutVoltC", "Напряжение C"},
    {OutputSignal::VoltageR, "doubleSpinBoxPhaseVoltR", "Фазного напряжения Ua-", "comboBoxOutVoltR", "Напряжение R"},
    {OutputSignal::VoltageS, "doubleSpinBoxPhaseVoltS", "Фазного напряжения Ub-", "comboBoxOutVoltS", "Напряжение S"},
    {OutputSignal::VoltageT, "doubleSpinBoxPhaseVoltT", "Фазного напряжения Uc-", "comboBoxOutVoltT", "Напряжение T"},
};

// Index of a signal in spinBoxes and outputBoxes. It relies on the enum values running from 0 to
// kOutputSignalCount - 1.
constexpr int idx(OutputSignal signal)
{
    return static_cast<int>(signal);
}

// The coefficients that "Применить ко всем" keeps equal to the first of their group.
const std::vector<OutputSignal> kCurrentFollowers = {OutputSignal::CurrentB, OutputSignal::CurrentC};
// VoltageA is the source of the values and so is not listed. CurrentNull is in neither list: its
// coefficient is always set on its own and has a range of its own.
const std::vector<OutputSignal> kVoltageFollowers = {OutputSignal::VoltageB, OutputSignal::VoltageC,
                                                     OutputSignal::VoltageR, OutputSignal::VoltageS,
                                                     OutputSignal::VoltageT};

// The record rates offered; a rate stored in a project that is not among them is offered too.
const qint32 kRunRecordRates[] = {1000, 2000, 2400, 4000, 4800, 8000, 9600, 12000, 16000, 24000, 48000};

// What a coefficient's field takes, to 0.01 in the unit it is shown in; an emptied field is no
// coefficient.
CellEntry coefficientEntry(OutputSignal signal)
{
    // The limits are in the shown unit: 1 to 1000 mV/kV here corresponds to 0.001 to 1 V/kV in the
    // project.
    if (isVoltage(signal))
        return CellEntry(1.0, 1000.0, 2, QObject::tr("мВ/кВ"));
    if (signal == OutputSignal::CurrentNull)
        return CellEntry(1.0, 20.0, 2, QObject::tr("В/кА"));
    return CellEntry(0.10, 3.50, 2, QObject::tr("В/кА"));
}

// Voltage coefficients are stored in V/kV and shown in mV/kV.
double shownCoefficient(const ProjectSettings& settings, OutputSignal signal)
{
    // A stored 0.25 V/kV is shown as 250 mV/kV. setCoefficient() does the reverse division, so the
    // factor has to stay the same in both places.
    const double value = settings.coefficient(signal);
    return isVoltage(signal) ? value * 1000.0 : value;
}

// Adds the items in code order from 0 to codes - 1, so an item's index is the stored sensor code
// itself. The sensor slots save the index unchanged and depend on this; sorting the items or
// inserting one in the middle would change the meaning of stored projects.
QComboBox* sensorBox(QWidget* parent, const char* name, SensorGroup group, int codes)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (int code = 0; code < codes; ++code)
        box->addItem(QObject::tr(sensorTypeText(group, code)));
    return box;
}

// A stored code that the box does not offer shows as its first item.
int boxIndex(const QComboBox* box, int code)
{
    // With three items a stored 2 gives 2, while 3 or -1 gives 0. loadFromProject() then writes
    // that 0 back to the project.
    return code >= 0 && code < box->count() ? code : 0;
}

} // namespace

// The project is edited through this pointer and dereferenced without a null check, so it has to
// be valid from the moment the dialog is shown.
ParametersSetup::ParametersSetup(Project* project, QWidget* parent) : QDialog(parent), project(project)
{
    buildForm();
    // Has to come after buildForm(), because only children that already exist are searched by
    // name. It also means that the index changes emitted while the combo boxes are being filled
    // reach no slot and write nothing to the project.
    QMetaObject::connectSlotsByName(this);
}

// Creates the widgets and layouts without reading the project; the values come in
// loadFromProject(). The rate box stays empty here, since its list depends on the stored rate.
void ParametersSetup::buildForm()
{
    setObjectName(QStringLiteral("ParametersSetup"));
    setWindowTitle(tr("Общие настройки"));
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Пользовательское наименование проекта"), this));
    lineEditProjectName = new QLineEdit(this);
    lineEditProjectName->setObjectName(QStringLiteral("lineEditProjectName"));
    nameRow->addWidget(lineEditProjectName, 1);
    layout->addLayout(nameRow);

    auto* coefficients = new QGroupBox(tr("Коэффициенты преобразования"), this);
    coefficients->setObjectName(QStringLiteral("groupBoxCoefficients"));
    auto* grid = new QGridLayout(coefficients);
    for (int row = 0; row < kOutputSignalCount; ++row) {
        const SignalWidgets& w = kWidgets[row];
        auto* spin = new CustomDoubleSpinBox(coefficients);
        spin->setObjectName(QLatin1String(w.spinBox));
        spin->setEntry(coefficientEntry(w.signal));
        // One step is the smallest change that two decimals can show. It is the same 0.01 for all
        // units.
        spin->setSingleStep(0.01);
        // A coefficient reaches the project when its field is finished (Enter, leaving it,
        // "Сохранить"): "35" on the way to "3.5" would otherwise write 3 first.
        spin->setKeyboardTracking(false);
        // Stored by signal number, so the slots, the loading and the group copying can reach the
        // field without a lookup by name.
        spinBoxes[idx(w.signal)] = spin;
        grid->addWidget(new QLabel(tr(w.coefficientLabel), coefficients), row, 0);
        grid->addWidget(spin, row, 1);
        // The unit is read back from the field's entry, so the caption cannot differ from the unit
        // given in coefficientEntry().
        grid->addWidget(new QLabel(spin->typedEntry().entry().unit(), coefficients), row, 2);
    }
    checkBoxCurrGroup = new QCheckBox(tr("Применить ко всем"), coefficients);
    checkBoxCurrGroup->setObjectName(QStringLiteral("checkBoxCurrGroup"));
    // Column 3 of the row holding the group's first signal, the one whose value the others take
    // over.
    grid->addWidget(checkBoxCurrGroup, idx(OutputSignal::CurrentA), 3);
    checkBoxVoltGroup = new QCheckBox(tr("Применить ко всем"), coefficients);
    checkBoxVoltGroup->setObjectName(QStringLiteral("checkBoxVoltGroup"));
    grid->addWidget(checkBoxVoltGroup, idx(OutputSignal::VoltageA), 3);
    // Two columns, so that the dialog fits a 768-pixel screen: the coefficients on the left,
    // everything else on the right.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);
    left->addWidget(coefficients);
    left->addStretch(1);

    auto* sensors = new QGroupBox(tr("Типы датчиков"), this);
    sensors->setObjectName(QStringLiteral("groupBoxSensors"));
    auto* sensorGrid = new QGridLayout(sensors);
    comboBoxSensorCur = sensorBox(sensors, "comboBoxSensorCur", SensorGroup::PhaseCurrent, 2);
    comboBoxSensorVolt = sensorBox(sensors, "comboBoxSensorVolt", SensorGroup::PhaseVoltage, 2);
    comboBoxSensorNullCur = sensorBox(sensors, "comboBoxSensorNullCur", SensorGroup::NullCurrent, 3);
    sensorGrid->addWidget(new QLabel(tr("Датчик тока"), sensors), 0, 0);
    sensorGrid->addWidget(comboBoxSensorCur, 0, 1);
    sensorGrid->addWidget(new QLabel(tr("Датчик напряжения"), sensors), 1, 0);
    sensorGrid->addWidget(comboBoxSensorVolt, 1, 1);
    sensorGrid->addWidget(new QLabel(tr("Датчик тока\nнулевой последовательности"), sensors), 2, 0);
    sensorGrid->addWidget(comboBoxSensorNullCur, 2, 1);
    right->addWidget(sensors);

    auto* modules = new QHBoxLayout;
    QGroupBox* moduleBoxes[2] = {new QGroupBox(tr("Модуль 1"), this), new QGroupBox(tr("Модуль 2"), this)};
    moduleBoxes[0]->setObjectName(QStringLiteral("groupBoxModule1"));
    moduleBoxes[1]->setObjectName(QStringLiteral("groupBoxModule2"));
    QGridLayout* moduleGrids[2] = {new QGridLayout(moduleBoxes[0]), new QGridLayout(moduleBoxes[1])};
    // Module 1 lists the phase currents, the zero-sequence current, then its voltages.
    for (const SignalWidgets& w : kWidgets) {
        const OutputSignalInfo& info = outputSignalInfo(w.signal);
        // Modules are numbered from 1, the arrays from 0; info.module must be 1 or 2.
        QGroupBox* group = moduleBoxes[info.module - 1];
        QGridLayout* moduleGrid = moduleGrids[info.module - 1];
        auto* box = new QComboBox(group);
        box->setObjectName(QLatin1String(w.outputBox));
        // The item order is a contract with setOutput() and loadFromProject(): index 0 is 1:1 and
        // is stored as false, index 1 is 1:10 and is stored as true.
        box->addItem(tr("OUT%1 1:1").arg(info.output));
        box->addItem(tr("OUT%1 1:10").arg(info.output));
        outputBoxes[idx(w.signal)] = box;
        // Appends below what the module's grid already holds, so both modules fill independently
        // from one pass over the table.
        const int row = moduleGrid->rowCount();
        moduleGrid->addWidget(new QLabel(tr(w.outputLabel), group), row, 0);
        moduleGrid->addWidget(box, row, 1);
    }
    // The stretch goes to a row after the last one, which takes up spare height and keeps the
    // second module's rows together at the top when its box is stretched to the height of the
    // first.
    moduleGrids[1]->setRowStretch(moduleGrids[1]->rowCount(), 1);
    modules->addWidget(moduleBoxes[0]);
    modules->addWidget(moduleBoxes[1]);
    right->addLayout(modules);

    auto* record = new QGroupBox(tr("Запись испытания"), this);
    record->setObjectName(QStringLiteral("groupBoxRunRecord"));
    auto* recordRow = new QHBoxLayout(record);
    checkBoxSaveRunRecord = new QCheckBox(tr("Сохранять запись испытания"), record);
    checkBoxSaveRunRecord->setObjectName(QStringLiteral("checkBoxSaveRunRecord"));
    checkBoxSaveRunRecord->setToolTip(tr("После каждого запуска рядом с файлом проекта сохраняется запись COMTRADE: "
                                         "токи и напряжения теста и состояние блок-контакта"));
    comboBoxRunRecordRate = new QComboBox(record);
    comboBoxRunRecordRate->setObjectName(QStringLiteral("comboBoxRunRecordRate"));
    recordRow->addWidget(checkBoxSaveRunRecord, 1);
    recordRow->addWidget(new QLabel(tr("Частота записи"), record));
    recordRow->addWidget(comboBoxRunRecordRate);
    recordRow->addWidget(new QLabel(tr("Гц"), record));
    right->addWidget(record);
    right->addStretch(1);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->button(QDialogButtonBox::Save)->setText(tr("Сохранить"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    // accept() and reject() are virtual, so these connections end up in the overrides of this
    // class, with their check of refused fields and their restoring of the project.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);

    // Comes last because the size is computed from the finished layout; widgets added after it
    // would have to fit into a size measured without them.
    setFixedSize(minimumSizeHint());
}

// Takes the value in the unit of the field and stores it in the unit of the project: 250 mV/kV is
// stored as 0.25 V/kV, currents pass unchanged. The project keeps a float, so the stored value can
// differ slightly from the typed double.
void ParametersSetup::setCoefficient(OutputSignal signal, double shownValue)
{
    project->settings.setCoefficient(signal, static_cast<float>(isVoltage(signal) ? shownValue / 1000.0 : shownValue));
    mChanged = true;
}

// Takes the index of an output box; any index other than 0 turns the divider on.
void ParametersSetup::setOutput(OutputSignal signal, int index)
{
    project->settings.setOutDiv(signal, index != 0);
    mChanged = true;
}

void ParametersSetup::showEvent(QShowEvent* event)
{
    // Taken before loading, which already writes clamped values into the project.
    openedName = project->name;
    // Together with openedName this is all that reject() restores. An edit that changed another
    // part of the project would survive "Отмена".
    openedSettings = project->settings;
    // The handlers called while loading set mChanged, which is why the flag is cleared only after
    // this call.
    loadFromProject();
    buttonBox->setFocus();
    mChanged = false;
    // Centred on the window each time it opens.
    QDialog::showEvent(event);
    event->accept();
}

// The visibility check keeps a close event that arrives at an already hidden dialog from calling
// reject(), which would put the snapshot back over settings that had been saved.
void ParametersSetup::closeEvent(QCloseEvent* event)
{
    // Closing the dialog is no confirmation: its edits go like those of "Отмена".
    if (isVisible())
        reject();
    event->accept();
}

// Works in two passes: first every field is checked for refused text, then the pending text of all
// of them is committed. A refusal in any field therefore stops the saving before this method
// commits anything.
void ParametersSetup::accept()
{
    // A coefficient typed but refused keeps the dialog open with its reason: what the project
    // holds for it is the value before, which the user did not confirm.
    for (QDoubleSpinBox* spin : spinBoxes) {
        TypedEntry* typed = TypedEntry::of(spin);
        // Disabled fields are passed over: they follow the first of their group and the user
        // cannot correct them.
        if (spin->isEnabled() && typed && typed->holdsRefused()) {
            spin->setFocus();
            return;
        }
    }
    // Keyboard tracking is off, so text still being edited has not been reported yet.
    // interpretText() makes the field emit valueChanged if the value differs, and the slot writes
    // it to the project before the dialog closes.
    for (QDoubleSpinBox* spin : spinBoxes)
        spin->interpretText();
    QDialog::accept();
}

void ParametersSetup::reject()
{
    // Hiding the dialog takes the focus from the name field, which then reports its text once
    // more: the name is put back after that.
    QDialog::reject();
    // The edits reached the project as they were made; a run would play levels nobody confirmed.
    project->name = openedName;
    // Restores the whole settings object, including values that loading itself had clamped or
    // replaced.
    project->settings = openedSettings;
    mChanged = false;
}

void ParametersSetup::loadFromProject()
{
    // A reference to the live settings, not a copy: the handlers called below change what it
    // reads.
    const ProjectSettings& settings = project->settings;
    // The group boxes may still be checked from another project; were they left so, loading the
    // first coefficient would copy it over the others before they are loaded.
    checkBoxCurrGroup->blockSignals(true);
    // Any non-zero stored state counts as checked. The signal is blocked because the slot would at
    // once copy the first coefficient, still the one shown before loading, to its followers and
    // into the project.
    checkBoxCurrGroup->setChecked(settings.currGroupCheckIndex != 0);
    checkBoxCurrGroup->blockSignals(false);
    checkBoxVoltGroup->blockSignals(true);
    checkBoxVoltGroup->setChecked(settings.voltGroupCheckIndex != 0);
    checkBoxVoltGroup->blockSignals(false);

    // Every value goes through its widget, so it is clamped to the widget's range and rounded to
    // its decimals before it is written back; the handler is called also when the widget already
    // showed that value and so emits nothing.
    lineEditProjectName->setText(QString::fromUtf8(project->name));
    takeName();
    const OutputSignal coefficientOrder[] = {
        OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC, OutputSignal::VoltageA,
        OutputSignal::VoltageB, OutputSignal::VoltageC, OutputSignal::VoltageR, OutputSignal::VoltageS,
        OutputSignal::VoltageT, OutputSignal::CurrentNull};
    // The first of each group comes before its followers. If the group is checked and the first
    // field changes, its slot overwrites the followers in the project, and their own turn then
    // reads the copied value. In an unchecked group each one keeps its own. A stored phase current
    // coefficient of 5 exceeds the 3.50 limit and is written back as 3.5.
    for (OutputSignal signal : coefficientOrder) {
        QDoubleSpinBox* spin = spinBoxes[idx(signal)];
        spin->setValue(shownCoefficient(project->settings, signal));
        setCoefficient(signal, spin->value());
    }
    // The box may already show this index and emit nothing, so the handler is called directly as
    // well; otherwise a replaced code would not reach the project.
    comboBoxSensorCur->setCurrentIndex(boxIndex(comboBoxSensorCur, settings.sensorTypePhaseCurrent));
    on_comboBoxSensorCur_currentIndexChanged(comboBoxSensorCur->currentIndex());
    comboBoxSensorVolt->setCurrentIndex(boxIndex(comboBoxSensorVolt, settings.sensorTypePhaseVoltage));
    on_comboBoxSensorVolt_currentIndexChanged(comboBoxSensorVolt->currentIndex());
    comboBoxSensorNullCur->setCurrentIndex(boxIndex(comboBoxSensorNullCur, settings.sensorTypeNullCurrent));
    on_comboBoxSensorNullCur_currentIndexChanged(comboBoxSensorNullCur->currentIndex());
    for (OutputSignal signal : kAllOutputSignals) {
        outputBoxes[idx(signal)]->setCurrentIndex(project->settings.outDiv(signal) ? 1 : 0);
        setOutput(signal, outputBoxes[idx(signal)]->currentIndex());
    }
    // Makes up for the blocked signals: copies the first coefficient if the group is checked and
    // enables or disables the followers to match. It also rewrites the stored state as a Qt one,
    // so a stored 1 becomes Qt::Checked, which is 2.
    on_checkBoxCurrGroup_stateChanged(checkBoxCurrGroup->checkState());
    on_checkBoxVoltGroup_stateChanged(checkBoxVoltGroup->checkState());

    const qint32 rate = settings.runRecordRate;
    const bool saveRecord = settings.saveRunRecord;
    // Fills the box before the save flag is applied; the toggled handler below then enables or
    // disables it.
    offerRunRecordRates(rate);
    checkBoxSaveRunRecord->setChecked(saveRecord);
    on_checkBoxSaveRunRecord_toggled(saveRecord);
}

// Rebuilds the list on each load, so an unusual rate from one project does not remain on offer in
// the next.
void ParametersSetup::offerRunRecordRates(qint32 current)
{
    std::vector<qint32> rates(std::begin(kRunRecordRates), std::end(kRunRecordRates));
    // The insertion keeps the list ascending: 5000 would go between 4800 and 8000. A rate that
    // isRunRecordRate() rejects is not added unless the list has it already, and the selection
    // then falls back to the default.
    if (ProjectSettings::isRunRecordRate(current) && std::find(rates.begin(), rates.end(), current) == rates.end())
        rates.insert(std::upper_bound(rates.begin(), rates.end(), current), current);
    // Adding the first item to an empty box selects it, and the slot would write 1000 to the
    // project as its rate. The blocker lasts to the end of the method, so the handler is called by
    // hand once the right item is selected.
    const QSignalBlocker quiet(comboBoxRunRecordRate);
    comboBoxRunRecordRate->clear();
    for (qint32 rate : rates)
        comboBoxRunRecordRate->addItem(QString::number(rate), rate);
    const int index = comboBoxRunRecordRate->findData(current);
    comboBoxRunRecordRate->setCurrentIndex(index >= 0 ? index : comboBoxRunRecordRate->findData(kDefaultRunRecordRate));
    on_comboBoxRunRecordRate_currentIndexChanged(comboBoxRunRecordRate->currentIndex());
}

// Switching the recording off only disables the rate box; the chosen rate stays in the project.
void ParametersSetup::on_checkBoxSaveRunRecord_toggled(bool checked)
{
    project->settings.saveRunRecord = checked;
    comboBoxRunRecordRate->setEnabled(checked);
    mChanged = true;
}

void ParametersSetup::on_comboBoxRunRecordRate_currentIndexChanged(int index)
{
    // An index of -1 means that nothing is selected, and the stored rate is left alone.
    if (index < 0)
        return;
    // The rate comes from the item's data, not from its position, because an extra rate shifts the
    // positions.
    project->settings.runRecordRate = comboBoxRunRecordRate->itemData(index).toInt();
    mChanged = true;
}

void ParametersSetup::on_lineEditProjectName_editingFinished()
{
    // The field also reports the loss of its focus when the dialog has gone, after "Отмена" put
    // the name back.
    if (isVisible())
        takeName();
}

// Stores the text as UTF-8, which loadFromProject() decodes again. It has no visibility check of
// its own, since loading calls it from showEvent().
void ParametersSetup::takeName()
{
    project->name = lineEditProjectName->text().toUtf8();
    mChanged = true;
}

// Sets each follower's field and then writes the coefficient explicitly: a field that already
// shows the value emits nothing, although the project may hold a different one. It works on
// disabled fields too, as setValue() does not depend on the enabled state.
void ParametersSetup::copyToFollowers(OutputSignal first, const std::vector<OutputSignal>& followers)
{
    for (OutputSignal s : followers) {
        spinBoxes[idx(s)]->setValue(spinBoxes[idx(first)]->value());
        setCoefficient(s, spinBoxes[idx(s)]->value());
    }
}

// Grouping overwrites the followers' own coefficients. Ungrouping only makes their fields editable
// again, with the copied values still in them.
void ParametersSetup::setGrouped(OutputSignal first, const std::vector<OutputSignal>& followers, bool grouped)
{
    if (grouped)
        copyToFollowers(first, followers);
    for (OutputSignal s : followers)
        spinBoxes[idx(s)]->setEnabled(!grouped);
}

// Runs when the edit is finished, not at each key. While the group is checked this is the way a
// new value reaches phases B and C, whose fields are disabled.
void ParametersSetup::on_doubleSpinBoxPhaseCurA_valueChanged(double value)
{
    setCoefficient(OutputSignal::CurrentA, value);
    if (checkBoxCurrGroup->isChecked())
        copyToFollowers(OutputSignal::CurrentA, kCurrentFollowers);
}

void ParametersSetup::on_doubleSpinBoxPhaseCurB_valueChanged(double value)
{
    setCoefficient(OutputSignal::CurrentB, value);
}

void ParametersSetup::on_doubleSpinBoxPhaseCurC_valueChanged(double value)
{
    setCoefficient(OutputSignal::CurrentC, value);
}

void ParametersSetup::on_doubleSpinBoxNullCur_valueChanged(double value)
{
    setCoefficient(OutputSignal::CurrentNull, value);
}

// Same as for phase A current, but with five followers: B, C, R, S and T.
void ParametersSetup::on_doubleSpinBoxPhaseVoltA_valueChanged(double value)
{
    setCoefficient(OutputSignal::VoltageA, value);
    if (checkBoxVoltGroup->isChecked())
        copyToFollowers(OutputSignal::VoltageA, kVoltageFollowers);
}

void ParametersSetup::on_doubleSpinBoxPhaseVoltB_valueChanged(double value)
{
    setCoefficient(OutputSignal::VoltageB, value);
}

void ParametersSetup::on_doubleSpinBoxPhaseVoltC_valueChanged(double value)
{
    setCoefficient(OutputSignal::VoltageC, value);
}

void ParametersSetup::on_doubleSpinBoxPhaseVoltR_valueChanged(double value)
{
    setCoefficient(OutputSignal::VoltageR, value);
}

void ParametersSetup::on_doubleSpinBoxPhaseVoltS_valueChanged(double value)
{
    setCoefficient(OutputSignal::VoltageS, value);
}

void ParametersSetup::on_doubleSpinBoxPhaseVoltT_valueChanged(double value)
{
    setCoefficient(OutputSignal::VoltageT, value);
}

// The index is stored as the sensor code, which holds because sensorBox() adds the items in code
// order.
void ParametersSetup::on_comboBoxSensorCur_currentIndexChanged(int index)
{
    project->settings.sensorTypePhaseCurrent = index;
    mChanged = true;
}

void ParametersSetup::on_comboBoxSensorVolt_currentIndexChanged(int index)
{
    project->settings.sensorTypePhaseVoltage = index;
    mChanged = true;
}

void ParametersSetup::on_comboBoxSensorNullCur_currentIndexChanged(int index)
{
    project->settings.sensorTypeNullCurrent = index;
    mChanged = true;
}

// This and the following output slots differ only in the signal they pass on; setOutput() turns
// the index into the divider flag.
void ParametersSetup::on_comboBoxOutCurA_currentIndexChanged(int index)
{
    setOutput(OutputSignal::CurrentA, index);
}

void ParametersSetup::on_comboBoxOutCurB_currentIndexChanged(int index)
{
    setOutput(OutputSignal::CurrentB, index);
}

void ParametersSetup::on_comboBoxOutCurC_currentIndexChanged(int index)
{
    setOutput(OutputSignal::CurrentC, index);
}

void ParametersSetup::on_comboBoxOutCurNull_currentIndexChanged(int index)
{
    setOutput(OutputSignal::CurrentNull, index);
}

void ParametersSetup::on_comboBoxOutVoltA_currentIndexChanged(int index)
{
    setOutput(OutputSignal::VoltageA, index);
}

void ParametersSetup::on_comboBoxOutVoltB_currentIndexChanged(int index)
{
    setOutput(OutputSignal::VoltageB, index);
}

void ParametersSetup::on_comboBoxOutVoltC_currentIndexChanged(int index)
{
    setOutput(OutputSignal::VoltageC, index);
}

void ParametersSetup::on_comboBoxOutVoltR_currentIndexChanged(int index)
{
    setOutput(OutputSignal::VoltageR, index);
}

void ParametersSetup::on_comboBoxOutVoltS_currentIndexChanged(int index)
{
    setOutput(OutputSignal::VoltageS, index);
}

void ParametersSetup::on_comboBoxOutVoltT_currentIndexChanged(int index)
{
    setOutput(OutputSignal::VoltageT, index);
}

// Called by the check box and directly at the end of loading. The stored value is the Qt state, 0
// or 2 for this two-state box, and loading only tests it for non-zero.
void ParametersSetup::on_checkBoxCurrGroup_stateChanged(int state)
{
    setGrouped(OutputSignal::CurrentA, kCurrentFollowers, state == Qt::Checked);
    project->settings.currGroupCheckIndex = state;
    mChanged = true;
}

// Unlike the current group, this one also covers R, S and T, so checking it replaces five
// coefficients with that of VoltageA.
void ParametersSetup::on_checkBoxVoltGroup_stateChanged(int state)
{
    setGrouped(OutputSignal::VoltageA, kVoltageFollowers, state == Qt::Checked);
    project->settings.voltGroupCheckIndex = state;
    mChanged = true;
}
