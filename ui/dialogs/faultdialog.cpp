/*
 * Lets the user describe a short circuit and shows at once what the step would receive from it.
 * Each edit ends in refresh(), which has fault() read all the fields, passes the result to the
 * request's preview function and enables the confirming button by its verdict. Changing the fault
 * type or the current's unit first gives the affected field a new range, then refreshes. accept()
 * repeats the checks before the dialog closes.
 */
#include "ui/dialogs/faultdialog.h"

#include "model/stepsignals.h"

#include "ui/entry/customdoublespinbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

const double kMaxPhaseCurrent = signalLimits(OutputSignal::CurrentA).maximum;
// Limits come in volts, the fields work in kilovolts. For 45 kV the loop limit below is 77.942…,
// cut to 77.94; rounding up could let a loop exceed what the phases can play.
const double kMaxPhaseKilovolts = signalLimits(OutputSignal::VoltageA).maximum / 1000.0;
// A step holds 45 kV per phase: a loop or a line of √3 × 45 kV at most, to the field's 0.01 kV.
const double kMaxLoopKilovolts = std::floor(kMaxPhaseKilovolts * std::sqrt(3.0) * 100.0) / 100.0;

CustomDoubleSpinBox* spinBox(QWidget* parent, const char* name, const CellEntry& entry)
{
    auto* box = new CustomDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEntry(entry);
    return box;
}

// The value a field's text spells, as typed.
std::optional<double> typedValue(const CustomDoubleSpinBox* box)
{
    // Reads the text and not the box's value, which lags behind while the text is refused; an
    // empty result therefore means the field cannot be used as it stands.
    const CellEntry::Reading reading = box->typedEntry().reading();
    return reading.accepted ? std::optional<double>(reading.value) : std::nullopt;
}

} // namespace

// showFault() needs the widgets buildForm() creates. The closing refresh() fills the preview even
// if writing the initial values changed nothing and so sent no signal.
FaultDialog::FaultDialog(const FaultRequest& faultRequest, QWidget* parent) : QDialog(parent), request(faultRequest)
{
    buildForm();
    showFault(request.initial);
    refresh();
}

void FaultDialog::buildForm()
{
    setObjectName(QStringLiteral("FaultDialog"));
    setWindowTitle(request.title);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;

    type = new QComboBox(this);
    type->setObjectName(QStringLiteral("comboBoxFaultType"));
    // The enum value travels as item data, which typeChanged() and fault() read back. showFault()
    // uses the same value as the row index, so the list must follow the enum's order from zero.
    for (FaultType t : kAllFaultTypes)
        type->addItem(faultTypeName(t), static_cast<int>(t));
    form->addRow(tr("Вид КЗ"), type);

    auto* currentRow = new QHBoxLayout;
    // This entry suits a unit of 1.0, and baseChanged() runs only when the choice changes, so the
    // first of the request's bases has to be plain amperes.
    current = spinBox(this, "spinBoxFaultCurrent", CellEntry(0, kMaxPhaseCurrent, 0, tr("А")));
    base = new QComboBox(this);
    base->setObjectName(QStringLiteral("comboBoxCurrentBase"));
    // Rows match the indices of request.bases, on which amperesPerUnit() relies. Filling comes
    // before the connections below, as the first item added moves the current index and would
    // otherwise call baseChanged() on a half-built form.
    for (const FaultRequest::CurrentBase& b : request.bases)
        base->addItem(b.name);
    amperes = new QLabel(this);
    amperes->setObjectName(QStringLiteral("labelFaultAmperes"));
    currentRow->addWidget(current, 1);
    currentRow->addWidget(base);
    currentRow->addWidget(amperes);
    form->addRow(tr("Ток КЗ"), currentRow);

    angle = spinBox(this, "spinBoxFaultAngle", CellEntry(-180, 180, 0, QStringLiteral("°")));
    form->addRow(tr("Угол тока от напряжения (отставание), °"), angle);

    voltageLabel = new QLabel(this);
    voltage = spinBox(this, "spinBoxFaultVoltage", CellEntry(0, kMaxPhaseKilovolts, 2, tr("кВ")));
    form->addRow(voltageLabel, voltage);

    // The minimum is the field's smallest step, which keeps a zero nominal voltage out.
    nominal = spinBox(this, "spinBoxNominalVoltage", CellEntry(0.01, kMaxLoopKilovolts, 2, tr("кВ")));
    form->addRow(tr("Номинальное напряжение линии (междуфазное), кВ"), nominal);

    load = spinBox(this, "spinBoxLoadCurrent", CellEntry(0, kMaxPhaseCurrent, 0, tr("А")));
    form->addRow(tr("Ток нагрузки неповреждённых фаз, А"), load);
    loadAngle = spinBox(this, "spinBoxLoadAngle", CellEntry(-180, 180, 0, QStringLiteral("°")));
    form->addRow(tr("Угол тока нагрузки (отставание), °"), loadAngle);

    residual = new QCheckBox(tr("Выход I0 — ток 3I0"), this);
    residual->setObjectName(QStringLiteral("checkBoxResidual"));
    residual->setToolTip(tr("I0 задаёт сумму фазных токов IA + IB + IC, как её видит датчик тока нулевой "
                            "последовательности; без отметки I0 не задаётся"));
    form->addRow(QString(), residual);
    layout->addLayout(form);

    previewLabel = new QLabel(this);
    previewLabel->setObjectName(QStringLiteral("labelFaultPreview"));
    layout->addWidget(new QLabel(tr("Воздействие получит:"), this));
    layout->addWidget(previewLabel);
    refusalLabel = new QLabel(this);
    refusalLabel->setObjectName(QStringLiteral("labelFaultRefusal"));
    refusalLabel->setWordWrap(true);
    refusalLabel->setStyleSheet(QStringLiteral("color: #b00020"));
    layout->addWidget(refusalLabel);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Задать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &FaultDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FaultDialog::reject);
    connect(type, qOverload<int>(&QComboBox::currentIndexChanged), this, &FaultDialog::typeChanged);
    connect(base, qOverload<int>(&QComboBox::currentIndexChanged), this, &FaultDialog::baseChanged);
    // Every text typed counts, a refused one too (the box's value stays where it was).
    for (CustomDoubleSpinBox* box : {current, angle, voltage, nominal, load, loadAngle}) {
        // A spin box's own accessor for its line edit is protected in Qt, hence the search among
        // its direct children.
        if (auto* line = box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            connect(line, &QLineEdit::textChanged, this, &FaultDialog::refresh);
    }
    connect(residual, &QCheckBox::toggled, this, &FaultDialog::refresh);
}

// A value the field cannot hold (a file's, finer or beyond its range) shows as it is, refused,
// rather than as the nearest one it holds.
void FaultDialog::showFault(const Fault& fault)
{
    type->setCurrentIndex(static_cast<int>(fault.type));
    // Called explicitly because setting an index that is already current sends no signal, and the
    // voltage label and range would stay unset. It must precede the values, since it replaces the
    // voltage field's entry.
    typeChanged();
    const std::pair<CustomDoubleSpinBox*, double> values[] = {
        {current, fault.current},
        {angle, fault.angle},
        {voltage, fault.voltage / 1000.0},
        {nominal, fault.nominalVoltage / 1000.0},
        {load, fault.loadCurrent},
        {loadAngle, fault.loadAngle},
    };
    for (const auto& [box, value] : values) {
        box->setValue(value);
        // Comes after setValue() so that its text is the one left standing: 12345 V is 12.345 kV,
        // finer than two decimals, and shows in full instead of rounded.
        box->typedEntry().showStored(value);
    }
    residual->setChecked(fault.residualOnI0);
}

double FaultDialog::amperesPerUnit() const
{
    const int index = base->currentIndex();
    // No selection, or an empty list of bases, counts as plain amperes.
    return index >= 0 && index < static_cast<int>(request.bases.size()) ? request.bases[size_t(index)].amperes : 1.0;
}

// The current keeps its amperes as far as the new unit's two decimals show them.
void FaultDialog::baseChanged()
{
    // Has to be read before setEntry() below, while the field still judges the text in the old
    // unit.
    const std::optional<double> typed = typedValue(current);
    // The combo box already reports the new unit here; shownBase still holds the one the typed
    // number was meant in.
    const double before = shownBase >= 0 && shownBase < static_cast<int>(request.bases.size())
                              ? request.bases[size_t(shownBase)].amperes
                              : 1.0;
    shownBase = base->currentIndex();
    const double unit = amperesPerUnit();
    if (unit == 1.0) {
        current->setEntry(CellEntry(0, kMaxPhaseCurrent, 0, tr("А")));
    } else {
        // The index is valid here, as one out of range yields 1.0 and takes the other branch. The
        // limit is rounded down so that no multiple exceeds the current limit: with 100 A and a
        // unit of 7 A it is 14.28 (99.96 A), where 14.29 would give 100.03 A.
        current->setEntry(CellEntry(0, std::floor(kMaxPhaseCurrent / unit * 100.0) / 100.0, 2,
                                    request.bases[size_t(shownBase)].name));
    }
    if (typed) {
        // Goes through amperes: 500 A in a unit of 600 A becomes 0.83, and switching back gives
        // 498 A, so repeated changes can drift.
        const double shown = std::round(*typed * before / unit * 100.0) / 100.0;
        current->setValue(shown);
        current->typedEntry().showStored(shown);
    }
    refresh();
}

void FaultDialog::typeChanged()
{
    const auto t = static_cast<FaultType>(type->currentData().toInt());
    const bool loop = isPhaseToPhase(t);
    voltageLabel->setText(loop ? tr("Напряжение петли КЗ (междуфазное), кВ")
                               : tr("Напряжение повреждённых фаз (фазное), кВ"));
    // A voltage beyond the new range stays as typed, refused, rather than cut to the range.
    const std::optional<double> typed = typedValue(voltage);
    // The number is kept without conversion between phase and loop voltage. With a 45 kV phase
    // limit, 50 typed for a loop is refused once a type with phase voltage is chosen.
    voltage->setEntry(CellEntry(0, loop ? kMaxLoopKilovolts : kMaxPhaseKilovolts, 2, tr("кВ")));
    if (typed) {
        voltage->setValue(*typed);
        voltage->typedEntry().showStored(*typed);
    }
    refresh();
}

std::optional<Fault> FaultDialog::fault() const
{
    const std::optional<double> i = typedValue(current), phi = typedValue(angle), u = typedValue(voltage),
                                un = typedValue(nominal), il = typedValue(load), phil = typedValue(loadAngle);
    // One refused field means no fault at all, so the preview never sees a mixture of new and
    // outdated values.
    if (!i || !phi || !u || !un || !il || !phil)
        return std::nullopt;
    // With a unit of 333 A, a typed 2.5 is 832.5 A and is stored as 833. Plain amperes are taken
    // as typed.
    Fault f;
    f.type = static_cast<FaultType>(type->currentData().toInt());
    // A multiple plays as the whole amperes nearest to it, which the field's note shows.
    f.current = amperesPerUnit() == 1.0 ? *i : std::round(*i * amperesPerUnit());
    f.angle = *phi;
    f.voltage = voltsOfKilovolts(*u);
    f.nominalVoltage = voltsOfKilovolts(*un);
    f.loadCurrent = *il;
    f.loadAngle = *phil;
    f.residualOnI0 = residual->isChecked();
    return f;
}

void FaultDialog::refresh()
{
    // The button box is the last widget buildForm() creates, so once it is set the labels used
    // below exist too.
    if (!buttons)
        return;
    const std::optional<Fault> f = fault();
    amperes->setText(f && amperesPerUnit() != 1.0 ? tr("= %1 А").arg(f->current, 0, 'f', 0) : QString());
    // Runs on every change of a field's text, so the preview function should be quick and free of
    // side effects. Without a readable fault or a function, an empty preview stands in.
    const FaultPreview preview = f && request.preview ? request.preview(*f) : FaultPreview{};
    previewLabel->setText(preview.lines.join(QLatin1Char('\n')));
    // Unreadable fields take precedence over the preview's own refusal, which needs a complete
    // fault.
    refusalLabel->setText(f ? preview.refusal : tr("Исправьте значения, выделенные красным."));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(f && preview.accepted());
}

void FaultDialog::accept()
{
    // A field typed but refused keeps the dialog open with its reason, as does a fault the step
    // could not play.
    for (CustomDoubleSpinBox* box : {current, angle, voltage, nominal, load, loadAngle}) {
        // Focus goes to the first refused field in the order of the form.
        if (box->typedEntry().holdsRefused()) {
            box->setFocus();
            return;
        }
    }
    const std::optional<Fault> f = fault();
    // Asks the preview again instead of relying on the button's state, since accept() can also be
    // called directly. Without a preview function any readable fault passes.
    if (!f || (request.preview && !request.preview(*f).accepted()))
        return;
    QDialog::accept();
}
