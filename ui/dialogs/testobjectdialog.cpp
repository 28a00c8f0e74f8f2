/*
 * Builds a form over a private copy of a test object and writes widget changes into that copy as
 * they happen. buildForm() creates and connects the widgets and loadObject() then fills them. The
 * object's own fields go straight to mObject, while the stage fields go through stage(), the entry
 * that mStage selects. showStage() moves the form to another stage and raises mLoading so that
 * filling the widgets does not write back. accept() first turns away refused texts, then commits
 * pending ones, then runs validate(), and closes the dialog only when nothing was found.
 */
#include "ui/dialogs/testobjectdialog.h"

#include "ui/entry/customdoublespinbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The entries' ranges hold every value a sheet may give and a bit beyond; what makes a setting
// impossible (a pickup of 0, a reset ratio on the wrong side of 1) validate() says, in its words.
CellEntry frequencyEntry()
{
    // The entries are built by functions, not held as static objects, so tr() runs when the dialog
    // needs the unit and not before a translator can be installed.
    return CellEntry(TestObjectLimits::kMinFrequency, TestObjectLimits::kMaxFrequency, 3, QObject::tr("Гц"));
}

CellEntry currentEntry()
{
    return CellEntry(0.0, 1000000.0, 3, QObject::tr("А"));
}

CellEntry voltageEntry()
{
    // Four decimals of a kilovolt make the smallest step 0.0001 kV, which is 0.1 V.
    return CellEntry(0.0, 10000.0, 4, QObject::tr("кВ"));
}

CellEntry secondsEntry()
{
    // Three decimals give steps of 1 ms; the top of 100000 s is a little under 28 hours.
    return CellEntry(0.0, 100000.0, 3, QObject::tr("с"));
}

// For numbers without a unit: the time multiplier takes up to 100 and the reset ratio up to 10,
// both with three decimals.
CellEntry plainEntry(double maximum, int decimals)
{
    return CellEntry(0.0, maximum, decimals, QString());
}

CellEntry percentEntry()
{
    return CellEntry(0.0, TestObjectLimits::kMaxPercent, 2, QObject::tr("%"));
}

CustomDoubleSpinBox* numberBox(QWidget* parent, const char* name, const CellEntry& entry)
{
    // Qt deletes the box together with its parent, so the dialog keeps plain pointers and never
    // frees them.
    auto* box = new CustomDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEntry(entry);
    return box;
}

QLineEdit* textLine(QWidget* parent, const char* name)
{
    auto* line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    return line;
}

QString stageKindName(StageKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when StageKind grows. The return after the switch covers a value outside the enumerators.
    switch (kind) {
    case StageKind::Overcurrent: return QObject::tr("максимальная токовая");
    case StageKind::Undervoltage: return QObject::tr("минимального напряжения");
    case StageKind::Overvoltage: return QObject::tr("максимального напряжения");
    }
    return QString();
}

} // namespace

// mOpened stays as the object was handed in, for changed() to compare with. The widget pointers
// have no initial value, so buildForm() has to run before loadObject() uses them.
TestObjectDialog::TestObjectDialog(const TestObject& object, QWidget* parent)
    : QDialog(parent), mObject(object), mOpened(object)
{
    buildForm();
    loadObject();
}

void TestObjectDialog::buildForm()
{
    setObjectName(QStringLiteral("TestObjectDialog"));
    setWindowTitle(tr("Объект испытаний"));
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);

    auto* device = new QGroupBox(tr("Устройство и присоединение"), this);
    auto* deviceForm = new QFormLayout(device);
    // The names are long («Терминал защиты присоединения 10 кВ»): the fields take the width.
    deviceForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lineEditDeviceName = textLine(device, "lineEditDeviceName");
    lineEditDeviceType = textLine(device, "lineEditDeviceType");
    lineEditSerialNumber = textLine(device, "lineEditSerialNumber");
    lineEditSubstation = textLine(device, "lineEditSubstation");
    lineEditFeeder = textLine(device, "lineEditFeeder");
    plainTextEditNotes = new QPlainTextEdit(device);
    plainTextEditNotes->setObjectName(QStringLiteral("plainTextEditNotes"));
    plainTextEditNotes->setMaximumHeight(48);
    spinFrequency = numberBox(device, "doubleSpinBoxNominalFrequency", frequencyEntry());
    spinNominalCurrent = numberBox(device, "doubleSpinBoxNominalCurrent", currentEntry());
    spinNominalVoltage = numberBox(device, "doubleSpinBoxNominalVoltage", voltageEntry());
    lineEditOperator = textLine(device, "lineEditOperator");
    checkBoxTestDate = new QCheckBox(tr("Дата испытаний"), device);
    checkBoxTestDate->setObjectName(QStringLiteral("checkBoxTestDate"));
    checkBoxTestDate->setToolTip(tr("Без отметки в протоколе стоит день, когда он составлен"));
    dateEditTest = new QDateEdit(device);
    dateEditTest->setObjectName(QStringLiteral("dateEditTest"));
    dateEditTest->setCalendarPopup(true);
    dateEditTest->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    deviceForm->addRow(tr("Наименование"), lineEditDeviceName);
    deviceForm->addRow(tr("Тип"), lineEditDeviceType);
    deviceForm->addRow(tr("Заводской номер"), lineEditSerialNumber);
    deviceForm->addRow(tr("Подстанция"), lineEditSubstation);
    deviceForm->addRow(tr("Присоединение"), lineEditFeeder);
    deviceForm->addRow(tr("Примечания"), plainTextEditNotes);
    deviceForm->addRow(tr("Ном. частота, Гц"), spinFrequency);
    deviceForm->addRow(tr("Ном. первичный ток, А"), spinNominalCurrent);
    deviceForm->addRow(tr("Ном. напряжение (лин.), кВ"), spinNominalVoltage);
    deviceForm->addRow(tr("Испытания провёл"), lineEditOperator);
    deviceForm->addRow(checkBoxTestDate, dateEditTest);
    columns->addWidget(device, 1);

    auto* stages = new QGroupBox(tr("Защитные функции"), this);
    auto* stagesLayout = new QVBoxLayout(stages);
    listStages = new QListWidget(stages);
    listStages->setObjectName(QStringLiteral("listWidgetStages"));
    listStages->setMaximumHeight(64);
    stagesLayout->addWidget(listStages);
    auto* stageButtons = new QHBoxLayout;
    const auto addButton = [&](const char* name, const QString& text, StageKind kind) {
        auto* button = new QPushButton(text, stages);
        button->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default, so without this Enter in a text field could
        // press one and add a stage.
        button->setAutoDefault(false);
        // kind is captured by value because the click comes after addButton has returned.
        connect(button, &QPushButton::clicked, this, [this, kind] { addStage(kind); });
        stageButtons->addWidget(button);
    };
    addButton("pushButtonAddOvercurrent", tr("+ I>"), StageKind::Overcurrent);
    addButton("pushButtonAddUndervoltage", tr("+ U<"), StageKind::Undervoltage);
    addButton("pushButtonAddOvervoltage", tr("+ U>"), StageKind::Overvoltage);
    buttonRemoveStage = new QPushButton(tr("Удалить"), stages);
    buttonRemoveStage->setObjectName(QStringLiteral("pushButtonRemoveStage"));
    buttonRemoveStage->setAutoDefault(false);
    connect(buttonRemoveStage, &QPushButton::clicked, this, &TestObjectDialog::removeStage);
    stageButtons->addWidget(buttonRemoveStage);
    stagesLayout->addLayout(stageButtons);

    stageEditor = new QWidget(stages);
    auto* stageForm = new QFormLayout(stageEditor);
    stageForm->setContentsMargins(0, 0, 0, 0);
    lineEditStageName = textLine(stageEditor, "lineEditStageName");
    comboScope = new QComboBox(stageEditor);
    comboScope->setObjectName(QStringLiteral("comboBoxScope"));
    // The order matters: showStage() and setScope() take index 1 as the earth scope and index 0 as
    // the phase scope.
    comboScope->addItems({tr("междуфазные КЗ (Ia, Ib, Ic)"), tr("замыкания на землю (I0)")});
    auto* signalGrid = new QGridLayout;
    for (int i = 0; i < kOutputSignalCount; ++i) {
        const OutputSignalInfo& info = kOutputSignalTable[size_t(i)];
        auto* box = new QCheckBox(QLatin1String(info.tableLabel), stageEditor);
        box->setObjectName(QStringLiteral("checkBoxSignal%1").arg(QLatin1String(info.shortName)));
        // Stored by signalIndex() and not by the loop counter, because applyStageKind() looks the
        // box up by its signal.
        signalBoxes[signalIndex(info.signal)] = box;
        // Five boxes to a row: the box with i = 7 lands in row 1, column 2.
        signalGrid->addWidget(box, i / 5, i % 5);
        const OutputSignal signal = info.signal;
        connect(box, &QCheckBox::toggled, this, [this, signal](bool checked) { setStageSignal(signal, checked); });
    }
    spinPickup = numberBox(stageEditor, "doubleSpinBoxPickup", currentEntry());
    labelPickupUnit = new QLabel(stageEditor);
    auto* pickupRow = new QHBoxLayout;
    pickupRow->addWidget(spinPickup, 1);
    pickupRow->addWidget(labelPickupUnit);
    comboCurve = new QComboBox(stageEditor);
    comboCurve->setObjectName(QStringLiteral("comboBoxCurve"));
    // The item's index is the curve's enum value. showStage() and setCurve() cast between the two
    // directly, so the items must be added in enum order without gaps.
    for (int i = 0; i < kTimeCurveCount; ++i)
        comboCurve->addItem(QString::fromUtf8(timeCurveInfo(TimeCurve(i)).label));
    spinTime = numberBox(stageEditor, "doubleSpinBoxTime", secondsEntry());
    spinTms = numberBox(stageEditor, "doubleSpinBoxTms", plainEntry(100.0, 3));
    spinResetRatio = numberBox(stageEditor, "doubleSpinBoxResetRatio", plainEntry(10.0, 3));
    spinResetTime = numberBox(stageEditor, "doubleSpinBoxResetTime", secondsEntry());
    spinPickupTolerance = numberBox(stageEditor, "doubleSpinBoxPickupTolerance", percentEntry());
    spinTimeTolerance = numberBox(stageEditor, "doubleSpinBoxTimeTolerance", percentEntry());
    spinTimeMinimum = numberBox(stageEditor, "doubleSpinBoxTimeMinimum", CellEntry(0.0, 100000.0, 1, tr("мс")));
    stageForm->addRow(tr("Наименование"), lineEditStageName);
    stageForm->addRow(tr("Вид МТЗ"), comboScope);
    stageForm->addRow(tr("Сигналы"), signalGrid);
    stageForm->addRow(tr("Уставка срабатывания (первичная)"), pickupRow);
    stageForm->addRow(tr("Характеристика"), comboCurve);
    stageForm->addRow(tr("Время срабатывания, с"), spinTime);
    stageForm->addRow(tr("Множитель времени (TMS)"), spinTms);
    stageForm->addRow(tr("Коэффициент возврата"), spinResetRatio);
    stageForm->addRow(tr("Время возврата, с"), spinResetTime);
    // The three tolerances on one line keep the dialog within a 768-pixel screen.
    auto* tolerances = new QHBoxLayout;
    // The cap is measured in the box's own font, so a larger font gets wider boxes.
    for (CustomDoubleSpinBox* box : {spinPickupTolerance, spinTimeTolerance, spinTimeMinimum})
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 40);
    tolerances->addWidget(new QLabel(tr("Допуски: уставка ±%"), stageEditor));
    tolerances->addWidget(spinPickupTolerance);
    tolerances->addWidget(new QLabel(tr("время ±%"), stageEditor));
    tolerances->addWidget(spinTimeTolerance);
    tolerances->addWidget(new QLabel(tr("не менее, мс"), stageEditor));
    tolerances->addWidget(spinTimeMinimum);
    tolerances->addStretch(1);
    stageForm->addRow(tolerances);
    stagesLayout->addWidget(stageEditor);
    columns->addWidget(stages, 1);

    labelProblems = new QLabel(this);
    labelProblems->setObjectName(QStringLiteral("labelProblems"));
    labelProblems->setStyleSheet(QStringLiteral("color: #b00020"));
    labelProblems->setWordWrap(true);
    layout->addWidget(labelProblems);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Save)->setText(tr("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TestObjectDialog::accept);
    // Cancelling does not roll mObject back, so changed() can still be true afterwards. The caller
    // has to go by the dialog's result before it takes the object.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The pointer to member lets one helper bind each line to its own field of the device.
    const auto text = [this](QLineEdit* line, QString DeviceIdentity::*field) {
        connect(line, &QLineEdit::textChanged, this, [this, field](const QString& value) { mObject.device.*field = value; });
    };
    text(lineEditDeviceName, &DeviceIdentity::name);
    text(lineEditDeviceType, &DeviceIdentity::type);
    text(lineEditSerialNumber, &DeviceIdentity::serialNumber);
    text(lineEditSubstation, &DeviceIdentity::substation);
    text(lineEditFeeder, &DeviceIdentity::feeder);
    connect(plainTextEditNotes, &QPlainTextEdit::textChanged, this,
            [this] { mObject.device.notes = plainTextEditNotes->toPlainText(); });
    connect(lineEditOperator, &QLineEdit::textChanged, this, [this](const QString& value) { mObject.operatorName = value; });
    connect(checkBoxTestDate, &QCheckBox::toggled, this, [this](bool checked) {
        dateEditTest->setEnabled(checked);
        // An invalid QDate stands for "no date set". Checking the box takes over the date the
        // greyed-out editor was showing.
        mObject.testDate = checked ? dateEditTest->date() : QDate();
    });
    connect(dateEditTest, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        // The editor also shows a date while the box is clear, for example today's date put there
        // by loadObject(). That one must not reach the object.
        if (checkBoxTestDate->isChecked())
            mObject.testDate = date;
    });
    const auto number = [this](CustomDoubleSpinBox* box, double TestObject::*field) {
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, field](double value) { mObject.*field = value; });
    };
    number(spinFrequency, &TestObject::nominalFrequency);
    number(spinNominalCurrent, &TestObject::nominalCurrent);
    number(spinNominalVoltage, &TestObject::nominalVoltage);

    // Connected after the combo boxes were filled, since adding the first item moves the index
    // from -1 to 0 and would already call setScope() and setCurve().
    connect(listStages, &QListWidget::currentRowChanged, this, &TestObjectDialog::showStage);
    connect(lineEditStageName, &QLineEdit::textChanged, this, &TestObjectDialog::takeStageText);
    connect(comboScope, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TestObjectDialog::setScope);
    connect(comboCurve, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TestObjectDialog::setCurve);
    // One set of boxes serves all stages, so the stage is looked up when the value changes and not
    // when the connection is made. Without a selected stage, or while showStage() is filling the
    // form, the value is dropped.
    const auto stageNumber = [this](CustomDoubleSpinBox* box, auto setter) {
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, setter](double value) {
            if (ProtectionStage* s = stage(); s && !mLoading)
                setter(*s, value);
        });
    };
    stageNumber(spinPickup, [](ProtectionStage& s, double v) { s.pickup = v; });
    stageNumber(spinTime, [](ProtectionStage& s, double v) { s.timeSeconds = v; });
    stageNumber(spinTms, [](ProtectionStage& s, double v) { s.tms = v; });
    stageNumber(spinResetRatio, [](ProtectionStage& s, double v) { s.resetRatio = v; });
    stageNumber(spinResetTime, [](ProtectionStage& s, double v) { s.resetTimeSeconds = v; });
    stageNumber(spinPickupTolerance, [](ProtectionStage& s, double v) { s.tolerance.pickupPercent = v; });
    stageNumber(spinTimeTolerance, [](ProtectionStage& s, double v) { s.tolerance.timePercent = v; });
    stageNumber(spinTimeMinimum, [](ProtectionStage& s, double v) { s.tolerance.timeMinimumMs = v; });
}

// Fills the widgets while their connections are live, so the handlers of the object's fields write
// into mObject during the load. The stage list comes last and brings up the first stage.
void TestObjectDialog::loadObject()
{
    mLoading = true;
    const DeviceIdentity& device = mObject.device;
    lineEditDeviceName->setText(device.name);
    lineEditDeviceType->setText(device.type);
    lineEditSerialNumber->setText(device.serialNumber);
    lineEditSubstation->setText(device.substation);
    lineEditFeeder->setText(device.feeder);
    plainTextEditNotes->setPlainText(device.notes);
    lineEditOperator->setText(mObject.operatorName);
    // Copied first because setChecked(true) runs the toggled handler, which overwrites
    // mObject.testDate with whatever the editor held before setDate().
    const QDate date = mObject.testDate;
    checkBoxTestDate->setChecked(date.isValid());
    dateEditTest->setDate(date.isValid() ? date : QDate::currentDate());
    dateEditTest->setEnabled(date.isValid());
    // Puts back the stored date, whatever the handlers above made of it.
    mObject.testDate = date;
    spinFrequency->typedEntry().showStored(mObject.nominalFrequency);
    spinNominalCurrent->typedEntry().showStored(mObject.nominalCurrent);
    spinNominalVoltage->typedEntry().showStored(mObject.nominalVoltage);
    mLoading = false;
    refreshStageNames();
    listStages->setCurrentRow(mObject.stages.empty() ? -1 : 0);
    // An empty list stays at row -1 and sends no signal, so this call is what disables the stage
    // editor then.
    showStage(listStages->currentRow());
}

// Returns the stage being edited, or null when none is selected. The pointer goes into the vector,
// so it must not be kept across addStage() or removeStage(), which can move or erase the elements.
ProtectionStage* TestObjectDialog::stage()
{
    if (mStage < 0 || mStage >= int(mObject.stages.size()))
        return nullptr;
    return &mObject.stages[size_t(mStage)];
}

void TestObjectDialog::refreshStageNames()
{
    // clear() and the refill move the current row. Unblocked, each move would call showStage() and
    // change mStage halfway through.
    const QSignalBlocker blocker(listStages);
    const int current = listStages->currentRow();
    listStages->clear();
    for (const ProtectionStage& s : mObject.stages)
        listStages->addItem(tr("%1 — %2").arg(s.name, stageKindName(s.kind)));
    // Keeps the row, or falls back to the last one. With three stages and row 2 removed, min(2, 1)
    // selects row 1; with row 0 removed, row 0 stays and now holds the next stage. An emptied list
    // gives -1.
    listStages->setCurrentRow(std::min(current, listStages->count() - 1));
}

void TestObjectDialog::addStage(StageKind kind)
{
    mObject.stages.push_back(ProtectionStage::defaults(kind));
    refreshStageNames();
    // The blocker in refreshStageNames() is gone by now, so selecting the new row also reaches
    // showStage() through the signal.
    listStages->setCurrentRow(int(mObject.stages.size()) - 1);
    showStage(listStages->currentRow());
}

void TestObjectDialog::removeStage()
{
    if (!stage())
        return;
    mObject.stages.erase(mObject.stages.begin() + mStage);
    refreshStageNames();
    // The list was rebuilt with its signals blocked, and the row number may be the same as before
    // although another stage now sits there. Without this call the form would go on showing the
    // removed stage.
    showStage(listStages->currentRow());
}

void TestObjectDialog::showStage(int index)
{
    // Set before anything else because stage() reads it. An index of -1 gives a null stage: the
    // editor is greyed out and its fields keep their last contents.
    mStage = index;
    const ProtectionStage* s = stage();
    stageEditor->setEnabled(s != nullptr);
    buttonRemoveStage->setEnabled(s != nullptr);
    if (!s)
        return;
    // Without the flag the form would write into the stage while showing it: a changed scope
    // index, for instance, would make setScope() replace the stage's inputs.
    mLoading = true;
    lineEditStageName->setText(s->name);
    comboScope->setCurrentIndex(s->scope == CurrentScope::Earth ? 1 : 0);
    comboCurve->setCurrentIndex(int(s->curve));
    // The pickup box is shared, so its range, decimals and unit have to fit the kind before the
    // value is shown: up to 1000000 A for overcurrent, up to 10000 kV for the voltage kinds.
    spinPickup->setEntry(s->kind == StageKind::Overcurrent ? currentEntry() : voltageEntry());
    labelPickupUnit->setText(spinPickup->typedEntry().entry().unit());
    spinPickup->typedEntry().showStored(s->pickup);
    spinTime->typedEntry().showStored(s->timeSeconds);
    spinTms->typedEntry().showStored(s->tms);
    spinResetRatio->typedEntry().showStored(s->resetRatio);
    spinResetTime->typedEntry().showStored(s->resetTimeSeconds);
    spinPickupTolerance->typedEntry().showStored(s->tolerance.pickupPercent);
    spinTimeTolerance->typedEntry().showStored(s->tolerance.timePercent);
    spinTimeMinimum->typedEntry().showStored(s->tolerance.timeMinimumMs);
    applyStageKind();
    mLoading = false;
}

// Which widgets the stage's kind, scope and curve use, and which signals it may measure.
void TestObjectDialog::applyStageKind()
{
    const ProtectionStage* s = stage();
    if (!s)
        return;
    const bool overcurrent = s->kind == StageKind::Overcurrent;
    comboScope->setEnabled(overcurrent);
    comboCurve->setEnabled(overcurrent);
    // Exactly one of the two is enabled: an inverse curve is set by its multiplier, any other by
    // its time.
    spinTime->setEnabled(!s->inverse());
    spinTms->setEnabled(s->inverse());
    // showStage() calls this with the flag already set, setScope() and setCurve() with it clear.
    // The old value is put back at the end so that showStage() stays guarded until it is done.
    const bool loading = mLoading;
    mLoading = true;
    for (OutputSignal signal : kAllOutputSignals) {
        QCheckBox* box = signalBoxes[signalIndex(signal)];
        box->setEnabled(stageMeasures(s->kind, s->scope, signal));
        // Shows what the stage holds, even for a signal whose box is disabled. The flag set above
        // keeps setStageSignal() from answering.
        box->setChecked(std::find(s->inputs.begin(), s->inputs.end(), signal) != s->inputs.end());
    }
    mLoading = loading;
}

void TestObjectDialog::takeStageText()
{
    ProtectionStage* s = stage();
    if (!s || mLoading)
        return;
    s->name = lineEditStageName->text();
    // Only this item's text changes. Rebuilding the list on each keystroke is not needed, as
    // neither the order nor the current row is affected.
    QListWidgetItem* item = listStages->item(mStage);
    if (item)
        item->setText(tr("%1 — %2").arg(s->name, stageKindName(s->kind)));
}

// Rebuilds the whole input list instead of adding or erasing one entry: the toggled signal follows
// its box, the others stay as they were. No signal can appear twice, whatever order the boxes are
// clicked in.
void TestObjectDialog::setStageSignal(OutputSignal signal, bool measured)
{
    ProtectionStage* s = stage();
    if (!s || mLoading)
        return;
    std::vector<OutputSignal> inputs;
    // Kept in the table's order, as a file and the device list them.
    for (OutputSignal each : kAllOutputSignals) {
        const bool in = each == signal ? measured : std::find(s->inputs.begin(), s->inputs.end(), each) != s->inputs.end();
        if (in)
            inputs.push_back(each);
    }
    s->inputs = inputs;
}

void TestObjectDialog::setScope(int index)
{
    ProtectionStage* s = stage();
    if (!s || mLoading)
        return;
    s->scope = index == 1 ? CurrentScope::Earth : CurrentScope::Phase;
    // An earth-fault stage measures the zero-sequence current, a phase stage the phases.
    s->inputs = s->scope == CurrentScope::Earth
        ? std::vector<OutputSignal>{OutputSignal::CurrentNull}
        : std::vector<OutputSignal>{OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC};
    // The boxes still show the old scope's signals until this call redraws them.
    applyStageKind();
}

void TestObjectDialog::setCurve(int index)
{
    ProtectionStage* s = stage();
    if (!s || mLoading)
        return;
    // The cast needs a valid enumerator; the index -1 of a combo box without a selection becomes
    // 0.
    s->curve = TimeCurve(std::clamp(index, 0, kTimeCurveCount - 1));
    applyStageKind();
}

std::vector<CustomDoubleSpinBox*> TestObjectDialog::numberBoxes() const
{
    // accept() checks and commits just these boxes, so a new number field has to be added here.
    // The order decides which refused text is reported first: the object's fields before the
    // stage's.
    return {spinFrequency, spinNominalCurrent, spinNominalVoltage, spinPickup, spinTime, spinTms,
            spinResetRatio, spinResetTime, spinPickupTolerance, spinTimeTolerance, spinTimeMinimum};
}

QString TestObjectDialog::problemsText() const
{
    return labelProblems->text();
}

void TestObjectDialog::accept()
{
    // A number typed but refused keeps the dialog open with its reason under the field.
    for (CustomDoubleSpinBox* box : numberBoxes()) {
        // Disabled boxes are skipped: the stage fields when no stage is selected, and the time or
        // multiplier box that the curve does not use. A refused text left in one of them does not
        // block saving.
        if (box->isEnabled() && box->typedEntry().holdsRefused()) {
            labelProblems->setText(tr("Значение не принято: %1").arg(box->typedEntry().reading().refusal));
            box->setFocus();
            return;
        }
    }
    // A number still being typed may not have reached valueChanged yet. interpretText() commits
    // it, so mObject is up to date before validate() reads it; the loop above has already ruled
    // out refused texts.
    for (CustomDoubleSpinBox* box : numberBoxes()) {
        if (box->isEnabled())
            box->interpretText();
    }
    const std::vector<TestObjectProblem> problems = validate(mObject);
    if (!problems.empty()) {
        QStringList lines;
        for (const TestObjectProblem& problem : problems) {
            // A negative stage means the object itself. Otherwise it is a zero-based index, so
            // stage 0 is reported as number 1.
            const QString where = problem.stage < 0
                ? tr("Объект")
                : tr("Ступень %1 «%2»").arg(problem.stage + 1).arg(mObject.stages[size_t(problem.stage)].name);
            // Both texts go into one arg() call, so a "%1" or "%2" typed into a stage's name is
            // not taken for a placeholder.
            lines << tr("%1: %2").arg(where, problem.reason);
        }
        labelProblems->setText(lines.join(QLatin1Char('\n')));
        // Brings up the stage of the first problem through currentRowChanged; a problem of the
        // object leaves the selection alone.
        if (problems.front().stage >= 0)
            listStages->setCurrentRow(problems.front().stage);
        return;
    }
    // Clears the reasons of an earlier refusal, so problemsText() is empty after a successful
    // save.
    labelProblems->clear();
    QDialog::accept();
}
