#include "ui/steps/stepitemdelegate.h"

#include "ui/entry/cellentry.h"
#include "ui/entry/customdoublespinbox.h"
#include "ui/entry/customspinbox.h"
#include "ui/steps/stepsmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QSpinBox>
#include <QStyle>

#include <cmath>
#include <limits>

namespace {

QLocale editorLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

StepsModel::EditorRange rangeOf(const QModelIndex& index)
{
    const auto* steps = qobject_cast<const StepsModel*>(index.model());
    return steps ? steps->editorRange(index) : StepsModel::EditorRange{};
}

// The text a cell's editor takes: its range, its unit and as many places as its resolution (or
// its step) has; an emptied field is 0, or the range's bound nearest to it.
CellEntry entryOf(const StepsModel::EditorRange& range)
{
    const int decimals = CellEntry::decimalsOf(range.resolution > 0.0 ? range.resolution : range.step);
    return CellEntry(range.minimum, range.maximum, decimals, range.unit).emptyAsZero();
}

bool isSmooth(const QModelIndex& index)
{
    return index.sibling(index.row(), StepsModel::ColumnChange).data(Qt::EditRole).toBool();
}

// The events on which the view stores an editor's value and closes it.
bool endsEditing(const QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

QWidget* StepItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const
{
    const StepsModel::EditorRange range = rangeOf(index);
    switch (range.kind) {
    case StepsModel::Editor::None:
        return nullptr;
    case StepsModel::Editor::Int: {
        auto* spin = new CustomSpinBox(parent);
        spin->setEntry(entryOf(range));
        spin->setSingleStep(static_cast<int>(range.step));
        return spin;
    }
    case StepsModel::Editor::Decimal: {
        auto* spin = new CustomDoubleSpinBox(parent);
        spin->setLocale(editorLocale());
        spin->setEntry(entryOf(range));
        spin->setSingleStep(range.step);
        return spin;
    }
    case StepsModel::Editor::List: {
        auto* combo = new QComboBox(parent);
        for (int i = 0; i < range.choices.size(); ++i)
            combo->addItem(range.choices.at(i), range.values.value(i));
        return combo;
    }
    }
    return nullptr;
}

void StepItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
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
    if (TypedEntry* typed = TypedEntry::of(editor))
        typed->showStored(value.toDouble());
}

void StepItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const
{
    if (TypedEntry* typed = TypedEntry::of(editor)) {
        // The number the text spells, or nothing: a refused text stores no value at all.
        const CellEntry::Reading reading = typed->reading();
        if (!reading.accepted)
            return;
        if (qobject_cast<QSpinBox*>(editor))
            model->setData(index, static_cast<int>(std::lround(reading.value)), Qt::EditRole);
        else
            model->setData(index, reading.value, Qt::EditRole);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // No current entry (an empty order list, or a value the list does not hold): nothing
        // was chosen, so nothing is written.
        if (combo->currentIndex() < 0)
            return;
        model->setData(index, combo->currentData(), Qt::EditRole);
        // A smooth change lasts at most 5 seconds: a longer step made smooth is shortened to it.
        if (index.column() == StepsModel::ColumnChange && isSmooth(index)) {
            const QModelIndex timeout = index.sibling(index.row(), StepsModel::ColumnTimeout);
            if (timeout.data(Qt::EditRole).toDouble() > StepsModel::kMaxSmoothSeconds)
                model->setData(timeout, StepsModel::kMaxSmoothSeconds, Qt::EditRole);
        }
    }
}

void StepItemDelegate::updateEditorGeometry(QWidget* editor,
                                                   const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

QSize StepItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // Only a step's first line holds its results; in the step table's model that is every
    // step's own row.
    const int line = qobject_cast<const StepsModel*>(index.model()) ? StepsModel::lineOf(index) : index.row();
    if (line != 0 || (index.column() != StepsModel::ColumnTimes && index.column() != StepsModel::ColumnStates))
        return spinBoxSize();

    QString text = index.data(Qt::DisplayRole).toString();
    // One empty line below a list of records keeps the last one clear of the cell border.
    if (text.contains(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    const int width = option.rect.width();
    const QRect bounds = QFontMetrics(option.font).boundingRect(
        QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text);
    return QSize(width, bounds.height());
}

bool StepItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    // A refused text is not stored and its editor stays open with it: a key that would end the
    // edit is used up, and the loss of the focus goes on to the editor, which keeps its text.
    TypedEntry* typed = TypedEntry::of(qobject_cast<QWidget*>(object));
    if (typed && endsEditing(event) && typed->holdsRefused())
        return event->type() == QEvent::KeyPress;
    return QStyledItemDelegate::eventFilter(object, event);
}

QSize StepItemDelegate::spinBoxSize() const
{
    QStyle* style = QApplication::style();
    const QFont font = QApplication::font("QSpinBox");
    if (measuredStyle != style || measuredFont != font || !measuredSpinBoxSize.isValid()) {
        const QSpinBox probe;
        measuredSpinBoxSize = probe.minimumSizeHint();
        measuredStyle = style;
        measuredFont = font;
    }
    return measuredSpinBoxSize;
}
