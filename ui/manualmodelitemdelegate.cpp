/*
 * Turns the range ManualModel gives for a cell into a spin box or a list, fills it from the
 * model's edit role and writes the chosen value back through setData. Two rules are added on the
 * way: a smooth step is held to 5 seconds whichever of its two cells is edited, and a key leading
 * to an impossible value is swallowed before the spin box sees it. Row heights come from here too,
 * from the wrapped text for two cells of row 0 and from a cached spin box measurement otherwise.
 */
#include "ui/manualmodelitemdelegate.h"

#include "ui/cellentry.h"
#include "ui/customdoublespinbox.h"
#include "ui/customspinbox.h"
#include "ui/manualmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QStyle>
#include <QToolTip>

#include <limits>

namespace {

// In seconds. It is applied both when the time is typed and when the change is switched to smooth,
// so the order of the two edits does not matter.
constexpr double kMaxSmoothTimeout = 5.0;

// Fixes the point as the decimal separator whatever the system locale is; decimalsOf() must search
// with the separator it printed with.
QLocale editorLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// As many decimals as the step shows in its shortest form: 0.1 gives 1, 0.01 gives 2, 1 gives 0.
int decimalsOf(double step)
{
    const QLocale locale = editorLocale();
    // The 'g' format drops trailing zeros, so 0.05 prints as "0.05": four characters with the
    // point at 1 leave 4 - 1 - 1 = 2 decimals.
    const QString text = locale.toString(step, 'g', 6);
    const int point = text.indexOf(locale.decimalPoint());
    return point < 0 ? 0 : text.size() - point - 1;
}

// An index of any other model gives the default range, whose kind is None, so such a cell gets no
// editor.
ManualModel::EditorRange rangeOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const ManualModel*>(index.model());
    return model ? model->editorRange(index) : ManualModel::EditorRange{};
}

bool isSmooth(const QModelIndex& index)
{
    // Read from the model on each call, so the answer follows a change written just before.
    return index.sibling(index.row(), ManualModel::ColumnChange).data(Qt::EditRole).toBool();
}

} // namespace

QWidget* ManualModelItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const
{
    const ManualModel::EditorRange range = rangeOf(index);
    switch (range.kind) {
    case ManualModel::Editor::None:
        return nullptr;
    case ManualModel::Editor::Int: {
        auto* spin = new CustomSpinBox(parent);
        spin->setRange(static_cast<int>(range.minimum), static_cast<int>(range.maximum));
        spin->setSingleStep(static_cast<int>(range.step));
        return spin;
    }
    case ManualModel::Editor::Decimal: {
        auto* spin = new CustomDoubleSpinBox(parent);
        spin->setLocale(editorLocale());
        // The resolution sets what can be typed, the step only what the arrows do: a step of 1
        // with a resolution of 0.01 gives two decimals and arrows that move by 1.
        spin->setDecimals(decimalsOf(range.resolution > 0.0 ? range.resolution : range.step));
        spin->setRange(range.minimum, range.maximum);
        spin->setSingleStep(range.step);
        return spin;
    }
    case ManualModel::Editor::List: {
        // The text is only shown; the value kept as item data is what setEditorData() looks up and
        // setModelData() writes.
        auto* combo = new QComboBox(parent);
        for (int i = 0; i < range.choices.size(); ++i)
            combo->addItem(range.choices.at(i), range.values.value(i));
        return combo;
    }
    }
    return nullptr;
}

void ManualModelItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        spin->setValue(value.toInt());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        spin->setValue(value.toDouble());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A value the list does not offer (an order beyond 1000 Hz, more harmonics than five)
        // leaves no entry chosen, so that leaving the editor writes nothing.
        combo->setCurrentIndex(combo->findData(value));
    }
}

void ManualModelItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const
{
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        model->setData(index, spin->value(), Qt::EditRole);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        // A smooth change lasts at most 5 seconds.
        double v = spin->value();
        // With 8 typed, a smooth step stores 5 and any other step stores 8.
        if (index.column() == ManualModel::ColumnTimeout && v > kMaxSmoothTimeout && isSmooth(index))
            v = kMaxSmoothTimeout;
        model->setData(index, v, Qt::EditRole);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // No current entry (an empty order list, or a value the list does not hold): nothing
        // was chosen, so nothing is written.
        if (combo->currentIndex() < 0)
            return;
        model->setData(index, combo->currentData(), Qt::EditRole);
        // The change has to be in the model before isSmooth() is asked, as it reads the new value
        // from there. A time of 8 s stored earlier is then cut to 5.
        if (index.column() == ManualModel::ColumnChange && isSmooth(index)) {
            const QModelIndex timeout = index.sibling(index.row(), ManualModel::ColumnTimeout);
            if (timeout.data(Qt::EditRole).toDouble() > kMaxSmoothTimeout)
                model->setData(timeout, kMaxSmoothTimeout, Qt::EditRole);
        }
    }
}

void ManualModelItemDelegate::updateEditorGeometry(QWidget* editor,
                                                   const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

QSize ManualModelItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // Only the times and the contact states in row 0 can run over several lines; every other cell
    // needs just the height of an editor.
    if (index.row() != 0
        || (index.column() != ManualModel::ColumnTimes
            && index.column() != ManualModel::ColumnStates))
        return spinBoxSize();

    QString text = index.data(Qt::DisplayRole).toString();
    // One empty line below a list of records keeps the last one clear of the cell border.
    if (text.contains(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // The text wraps at the width the caller passes in the option, and the height is left
    // practically unbounded so that all lines are counted.
    const int width = option.rect.width();
    const QRect bounds = QFontMetrics(option.font).boundingRect(
        QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text);
    return QSize(width, bounds.height());
}

bool ManualModelItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* spin = qobject_cast<QAbstractSpinBox*>(object);
    if (spin && event->type() == QEvent::KeyPress) {
        // An accepted key gives an empty refusal, which clears the mark left by an earlier one. A
        // refused key ends here, so the base class cannot commit the value on Enter or Tab.
        const QString refusal = refusalOf(spin, static_cast<const QKeyEvent*>(event));
        showRefusal(spin, refusal);
        if (!refusal.isEmpty())
            return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QString ManualModelItemDelegate::refusalOf(const QAbstractSpinBox* editor, const QKeyEvent* key)
{
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 0;
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(editor)) {
        minimum = spin->minimum();
        maximum = spin->maximum();
        decimals = spin->decimals();
    } else if (const auto* spin = qobject_cast<const QSpinBox*>(editor)) {
        minimum = spin->minimum();
        maximum = spin->maximum();
    }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // An emptied field stores 0 (or the minimum); a value still being typed is not stored
        // as the previous one, which the editor would fall back to.
        if (editor->hasAcceptableInput() || editor->text().trimmed().isEmpty())
            return QString();
        return CellEntry::refusal(editor->text(), minimum, maximum, decimals);
    default:
        break;
    }
    // Arrows, Backspace and other keys without printable text are not judged.
    const QString typed = key->text();
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return QString();
    const auto* line = editor->findChild<QLineEdit*>();
    if (!line)
        return QString();
    QString attempted = line->text();
    int position = line->cursorPosition();
    // Typing replaces a selection, so it is cut out first: "12.5" with "2.5" selected and 7 typed
    // is judged as "17".
    if (line->hasSelectedText()) {
        position = line->selectionStart();
        attempted.remove(position, line->selectedText().size());
    }
    attempted.insert(position, typed);
    position += typed.size();
    // An intermediate text passes, since a number is often out of range until its last digit is
    // typed.
    if (editor->validate(attempted, position) != QValidator::Invalid)
        return QString();
    const QString refusal = CellEntry::refusal(attempted, minimum, maximum, decimals);
    // A key the validator does not take but the rule would (a second point) still counts.
    return refusal.isEmpty() ? CellEntry::refusal(QStringLiteral("x"), minimum, maximum, decimals) : refusal;
}

void ManualModelItemDelegate::showRefusal(QAbstractSpinBox* editor, const QString& refusal)
{
    // An editor never marked has no such property, which reads as an empty string, so ordinary
    // typing does not reset the style sheet at each key.
    if (editor->property(kRefusalProperty).toString() == refusal)
        return;
    editor->setProperty(kRefusalProperty, refusal);
    editor->setStyleSheet(refusal.isEmpty() ? QString() : QStringLiteral("QAbstractSpinBox { border: 2px solid #d32f2f; }"));
    if (refusal.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), refusal, editor);
}

QSize ManualModelItemDelegate::spinBoxSize() const
{
    QStyle* style = QApplication::style();
    const QFont font = QApplication::font("QSpinBox");
    // The guarded pointer becomes null when its style is destroyed, and the size is invalid before
    // the first call; either leads to a new measurement.
    if (measuredStyle != style || measuredFont != font || !measuredSpinBoxSize.isValid()) {
        const QSpinBox probe;
        measuredSpinBoxSize = probe.minimumSizeHint();
        measuredStyle = style;
        measuredFont = font;
    }
    return measuredSpinBoxSize;
}
